// The host's settings are checked before the program starts: each bad value
// is one line naming the setting, the value and what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/settings.h"

namespace {

struct Checked {
    bool ok;
    std::string error;
    std::vector<std::string> warnings;
};

Checked check(std::vector<std::string> entries)
{
    std::vector<char*> environment;
    for (std::string& e : entries)
        environment.push_back(e.data());
    environment.push_back(nullptr);
    Checked c;
    c.ok = pc::check_settings(environment.data(), c.error, c.warnings);
    return c;
}

// A scratch directory with a file "file" and a directory "dir" in it.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/talvex-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        std::FILE* f = std::fopen((scratch + "/file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(mkdir((scratch + "/dir").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        unlink((scratch + "/file").c_str());
        rmdir((scratch + "/dir").c_str());
        rmdir(scratch.c_str());
    }
    std::string scratch;
};

struct Case {
    const char* entry;  // NAME=value; "@" stands for the scratch directory
    const char* error;  // nullptr: usable; else the whole error line, "@" as above
};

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
    };
    for (const Case& c : cases) {
        const Checked got = check({"HOME=/root", with_scratch(c.entry, scratch)});
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(got.ok, c.error == nullptr);
        EXPECT_EQ(got.error, c.error ? with_scratch(c.error, scratch) : "");
        EXPECT_TRUE(got.warnings.empty());
    }
}

TEST_F(Settings, TheFirstBadValueIsTold)
{
    const Checked got = check({"TALVEX_DISPLAY=window", "TALVEX_CONSOLE=no", "TALVEX_DISPLAY=no"});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "TALVEX_CONSOLE=no: it can be window or terminal");
}

TEST_F(Settings, OtherNamesAreNamedAndLeftAlone)
{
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
        EXPECT_EQ(std::string(s.name).rfind("TALVEX_", 0), 0u) << s.name;
        EXPECT_NE(s.usable, nullptr) << s.name;
        // One help line: two spaces, six of indent and the meaning.
        EXPECT_LE(std::string(s.meaning).size(), 74u) << s.name;
    }
}

}  // namespace
