// The host's settings are checked before the program starts: each bad value
// is one line naming the setting, the value and what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/config/settings.h"
#include "support/scratch.h"

namespace {

// What one call of check_settings gives back, held by value so that a test can look at it after
// the environment it came from is gone.
struct Checked {
    bool ok;
    std::string error;
    std::vector<std::string> warnings;
};

// Builds an environment in the form a process gets it, an array of NAME=value pointers, and runs
// the check on it. entries is taken by value because the array needs writable char pointers, and
// it owns the text they point to until the check has returned.
Checked check(std::vector<std::string> entries)
{
    std::vector<char*> environment;
    // The reference matters: with a copy in e, each stored pointer would dangle after its turn of
    // the loop.
    for (std::string& e : entries)
        environment.push_back(e.data());
    // The array carries no length, so the null pointer is what marks its end.
    environment.push_back(nullptr);
    Checked c;
    c.ok = pc::check_settings(environment.data(), c.error, c.warnings);
    return c;
}

// A scratch directory with a file "file", a directory "dir", a FIFO "fifo"
// and a symbolic link "link" (to "file") in it.
class Settings : public ::testing::Test {
protected:
    // Runs anew before each TEST_F. A failed ASSERT here keeps the test body from running, so no
    // path check is judged against a half-made directory.
    void SetUp() override
    {
        scratch_dir.write("file", "");
        ASSERT_EQ(mkdir(scratch_dir.file("dir").c_str(), 0755), 0);
        ASSERT_EQ(mkfifo(scratch_dir.file("fifo").c_str(), 0644), 0);
        // The target is relative and is resolved from the directory the link is in, so it means
        // the scratch file whatever the working directory is.
        ASSERT_EQ(symlink("file", scratch_dir.file("link").c_str()), 0);
    }
    // Must stay declared before scratch: members are initialised in order of declaration, and
    // scratch calls path() on this one.
    test_support::Scratch scratch_dir;
    const std::string scratch = scratch_dir.path();
};

struct Case {
    const char* entry;  // NAME=value; "@" stands for the scratch directory
    const char* error;  // nullptr: usable; else the whole error line, "@" as above
};

// Replaces every "@", so with /tmp/s as the scratch directory "@/no/times.txt: @/no" becomes
// "/tmp/s/no/times.txt: /tmp/s/no". There is no escape for it: a row cannot hold a literal "@".
std::string with_scratch(const char* text, const std::string& scratch)
{
    std::string out;
    for (const char* p = text; *p; p++) {
        if (*p == '@')
            out += scratch;
        else
            out += *p;
    }
    return out;
}

TEST_F(Settings, ValuesAreCheckedOneByOne)
{
    // The error for a path names the part that is in the way, so @/file/frames is refused because
    // of @/file. A missing directory is fine for TALVEX_RECORD but not for TALVEX_FRAME_TIMES, and
    // only the latter refuses the FIFO and the link. The seeds try both sides of the 32-bit limit,
    // 4294967295 and one more, then a number too big for 64 bits as well, which must not wrap
    // round into the range. The escape byte comes back as "?", so the message cannot steer the
    // terminal.
    const Case cases[] = {
        {"TALVEX_DISPLAY=window", nullptr},
        {"TALVEX_DISPLAY=terminal", nullptr},
        {"TALVEX_DISPLAY=", nullptr},  // empty: as if not set
        {"TALVEX_DISPLAY=bogus", "TALVEX_DISPLAY=bogus: it can be window or terminal"},
        {"TALVEX_DISPLAY=Window", "TALVEX_DISPLAY=Window: it can be window or terminal"},
        {"TALVEX_DISPLAY=\x1b[2J", "TALVEX_DISPLAY=?[2J: it can be window or terminal"},
        {"TALVEX_CONSOLE=window", nullptr},
        {"TALVEX_CONSOLE=yes", "TALVEX_CONSOLE=yes: it can be window or terminal"},
        {"TALVEX_RECORD=@/dir", nullptr},
        {"TALVEX_RECORD=@/dir/new/deeper", nullptr},  // made when the flight starts
        {"TALVEX_RECORD=@/dir/", nullptr},
        {"TALVEX_RECORD=@/file", "TALVEX_RECORD=@/file: @/file is not a directory"},
        {"TALVEX_RECORD=@/file/frames", "TALVEX_RECORD=@/file/frames: @/file is not a directory"},
        {"TALVEX_RECORD=@/new/flight.gif", nullptr},
        {"TALVEX_RECORD=@/dir.gif", nullptr},
        {"TALVEX_RECORD=@/file/flight.gif", "TALVEX_RECORD=@/file/flight.gif: @/file is not a directory"},
        {"TALVEX_FRAME_TIMES=@/times.txt", nullptr},
        {"TALVEX_FRAME_TIMES=@/file", nullptr},  // replaced
        {"TALVEX_FRAME_TIMES=@/dir", "TALVEX_FRAME_TIMES=@/dir: @/dir is a directory"},
        {"TALVEX_FRAME_TIMES=@/no/times.txt", "TALVEX_FRAME_TIMES=@/no/times.txt: @/no: No such file or directory"},
        {"TALVEX_FRAME_TIMES=@/file/times.txt", "TALVEX_FRAME_TIMES=@/file/times.txt: @/file is not a directory"},
        // A FIFO would hold the flight up until someone read it; a link to
        // another file is not followed.
        {"TALVEX_FRAME_TIMES=@/fifo", "TALVEX_FRAME_TIMES=@/fifo: @/fifo is a FIFO: name a file"},
        {"TALVEX_FRAME_TIMES=@/link",
         "TALVEX_FRAME_TIMES=@/link: @/link is a symbolic link (not followed): name the file itself"},
        {"TALVEX_RECORD=@/fifo.gif", nullptr},
        {"TALVEX_RECORD=@/link.gif", nullptr},
        {"TALVEX_AUTOPILOT=1", nullptr},
        {"TALVEX_AUTOPILOT=0", nullptr},
        {"TALVEX_AUTOPILOT=yes", "TALVEX_AUTOPILOT=yes: it can be 1 (on) or 0 (off)"},
        {"TALVEX_AUTOPILOT_SEED=0", nullptr},
        {"TALVEX_AUTOPILOT_SEED=4294967295", nullptr},
        {"TALVEX_AUTOPILOT_SEED=4294967296",
         "TALVEX_AUTOPILOT_SEED=4294967296: it can be a whole number from 0 to 4294967295"},
        {"TALVEX_AUTOPILOT_SEED=99999999999999999999999",
         "TALVEX_AUTOPILOT_SEED=99999999999999999999999: it can be a whole number from 0 to 4294967295"},
        {"TALVEX_AUTOPILOT_SEED=-1", "TALVEX_AUTOPILOT_SEED=-1: it can be a whole number from 0 to 4294967295"},
        {"TALVEX_AUTOPILOT_SEED=7x", "TALVEX_AUTOPILOT_SEED=7x: it can be a whole number from 0 to 4294967295"},
    };
    for (const Case& c : cases) {
        // HOME stands in for the rest of a real environment: it must bring neither an error nor a
        // warning.
        const Checked got = check({"HOME=/root", with_scratch(c.entry, scratch)});
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(got.ok, c.error == nullptr);
        EXPECT_EQ(got.error, c.error ? with_scratch(c.error, scratch) : "");
        // Holds for the refused rows too: a known name with a bad value is an error, not a
        // warning.
        EXPECT_TRUE(got.warnings.empty());
    }
}

TEST_F(Settings, TheValuesReadAreTheOnesTheHostUses)
{
    // These strings live to the end of the test, so the comparisons below hold whether the
    // settings copy the text or point into it. The seed 4000000000 is above 2147483647, so it
    // would not survive a trip through a signed 32-bit int.
    std::vector<std::string> entries = {"TALVEX_DISPLAY=terminal", "TALVEX_RECORD=" + scratch_dir.file("f.gif"),
                                        "TALVEX_FRAME_TIMES=" + scratch_dir.file("t"), "TALVEX_CONSOLE=terminal",
                                        "TALVEX_AUTOPILOT=1", "TALVEX_AUTOPILOT_SEED=4000000000"};
    std::vector<char*> environment;
    for (std::string& e : entries)
        environment.push_back(e.data());
    environment.push_back(nullptr);
    pc::HostSettings s;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(pc::read_settings(environment.data(), s, error, warnings)) << error;
    EXPECT_EQ(s.display, pc::HostSettings::Display::terminal);
    EXPECT_FALSE(s.console_in_window);
    EXPECT_EQ(s.record, scratch_dir.file("f.gif"));
    EXPECT_EQ(s.frame_times, scratch_dir.file("t"));
    EXPECT_TRUE(s.autopilot);
    EXPECT_TRUE(s.autopilot_seed_given);
    EXPECT_EQ(s.autopilot_seed, 4000000000u);
    // Nothing set: the defaults.
    char* none[] = {nullptr};
    // A fresh object, so that nothing read above can pass for a default.
    pc::HostSettings d;
    ASSERT_TRUE(pc::read_settings(none, d, error, warnings));
    EXPECT_EQ(d.display, pc::HostSettings::Display::automatic);
    EXPECT_TRUE(d.record.empty());
    EXPECT_FALSE(d.autopilot);
    // Since 0 is a valid seed, this flag and not the number tells whether one was given.
    EXPECT_FALSE(d.autopilot_seed_given);
}

TEST_F(Settings, TheFirstBadValueIsTold)
{
    // First means first in the environment: the bad TALVEX_CONSOLE comes before the bad second
    // TALVEX_DISPLAY, though a good TALVEX_DISPLAY precedes both.
    const Checked got = check({"TALVEX_DISPLAY=window", "TALVEX_CONSOLE=no", "TALVEX_DISPLAY=no"});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "TALVEX_CONSOLE=no: it can be window or terminal");
}

TEST_F(Settings, TheConsoleInTheWindowNeedsTheWindow)
{
    const char* refused = "TALVEX_CONSOLE=window: the console can be shown in the window only, and "
                          "TALVEX_DISPLAY is terminal";
    // The same pair in both orders gives the same line, so the two settings can be compared only
    // once both are known, not as each entry is met.
    EXPECT_EQ(check({"TALVEX_DISPLAY=terminal", "TALVEX_CONSOLE=window"}).error, refused);
    EXPECT_EQ(check({"TALVEX_CONSOLE=window", "TALVEX_DISPLAY=terminal"}).error, refused);
    EXPECT_TRUE(check({"TALVEX_CONSOLE=window", "TALVEX_DISPLAY=window"}).ok);
    EXPECT_TRUE(check({"TALVEX_CONSOLE=terminal", "TALVEX_DISPLAY=terminal"}).ok);
    EXPECT_TRUE(check({"TALVEX_CONSOLE=window", "TALVEX_DISPLAY="}).ok);
}

TEST_F(Settings, OtherNamesAreNamedAndLeftAlone)
{
    // The prefix decides, underscore included: TALVEXDISPLAY and SDL_VIDEODRIVER pass without a
    // word. The warnings follow the order of the entries and leave out the values, and the control
    // byte in the last name is shown as "?".
    const Checked got = check({"TALVEX_DISPLY=terminal", "TALVEXDISPLAY=x", "SDL_VIDEODRIVER=x",
                               "TALVEX_DISPLAY=terminal", "TALVEX_\x07=1"});
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.warnings, (std::vector<std::string>{"TALVEX_DISPLY is no setting of talvex; left alone",
                                                       "TALVEX_? is no setting of talvex; left alone"}));
}

TEST(SettingsTable, EveryRowIsComplete)
{
    for (int i = 0; i < pc::setting_count; i++) {
        const pc::Setting& s = pc::settings[i];
        // rfind with position 0 can match only at the very start, so this asks whether the name
        // begins with the prefix. A name without it would not be told apart from other programs'
        // variables.
        EXPECT_EQ(std::string(s.name).rfind("TALVEX_", 0), 0u) << s.name;
        EXPECT_NE(s.usable, nullptr) << s.name;
        // One help line: two spaces, six of indent and the meaning.
        EXPECT_LE(std::string(s.meaning).size(), 74u) << s.name;
    }
}

}  // namespace
