// The words of the command line the host answers: --autopilot, and
// XScreenSaver's -root and -window-id in both of the spellings its versions
// use; every other word is passed over, as the program always ignored them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/config/command_line.h"

namespace {

// One parse's outcome: when ok is true the tests look at the settings in line, when it is false at
// the message in why.
struct Read {
    bool ok;
    pc::CommandLine line;
    std::string why;
};

// Builds an argv as main() would get it. The words are taken by value because argv needs writable
// characters, and the copy lives until the parse returns; nothing kept in the result may point
// into argv after that.
Read read(std::vector<std::string> words)
{
    // The program's name goes first, as in a real argv. It must be inserted before any pointer is
    // taken, since the insertion moves the strings.
    words.insert(words.begin(), "talvex");
    std::vector<char*> argv;
    // By reference: a copy would die at the end of each turn and leave its pointer dangling.
    for (std::string& w : words)
        argv.push_back(w.data());
    // The null that ends an argv by the C standard. The count passed below is of words, so it
    // leaves this out: {"-root"} gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    Read r;
    r.ok = pc::read_command_line(int(words.size()), argv.data(), r.line, r.why);
    return r;
}

TEST(CommandLine, TheOptionsInEitherSpellingAndNothingElse)
{
    struct Case {
        std::vector<std::string> words;
        bool autopilot, root, window;
        unsigned long id;
    };
    // With no window given the ID must read 0. An ID may be decimal or hex in either case (4194311
    // is 0x400007), reading goes on after the value, and a lone -- does not end the options.
    const Case cases[] = {
        {{}, false, false, false, 0},
        {{"--autopilot"}, true, false, false, 0},
        {{"-autopilot"}, true, false, false, 0},
        {{"-root"}, false, true, false, 0},
        {{"--root"}, false, true, false, 0},
        {{"-window-id", "0x1A00007"}, false, false, true, 0x1A00007},
        {{"--window-id", "0x1a00007"}, false, false, true, 0x1A00007},
        {{"--window-id=4194311"}, false, false, true, 4194311},
        {{"-window-id", "12", "-root", "--autopilot"}, true, true, true, 12},
        // Words the host does not answer are passed over, as always.
        {{"talvex.dat", "-x", "--fast", "root", "window-id"}, false, false, false, 0},
        {{"--", "-root"}, false, true, false, 0},
    };
    for (const Case& c : cases) {
        const Read r = read(c.words);
        SCOPED_TRACE(testing::PrintToString(c.words));
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.line.autopilot, c.autopilot);
        EXPECT_EQ(r.line.root, c.root);
        EXPECT_EQ(r.line.window_id_given, c.window);
        EXPECT_EQ(r.line.window_id, c.id);
    }
}

// A refusal names the option with one dash, whichever spelling was typed, and quotes the word it
// could not use.
TEST(CommandLine, AWindowIdThatNamesNoWindowIsRefused)
{
    // The word after -window-id is its value even when it begins with a dash, as -5 does.
    // 0x20000000 is one past the highest ID accepted, the 23 digits overflow 64 bits, and the
    // escape byte must come out as ? so that the message cannot drive a terminal.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-window-id"}, "-window-id: the window's ID is missing"},
        {{"-window-id", "0x"}, "-window-id 0x: not a window's ID (decimal, or 0x and hex digits)"},
        {{"-window-id", "0"}, "-window-id 0: not a window's ID (decimal, or 0x and hex digits)"},
        {{"-window-id", "12ab"}, "-window-id 12ab: not a window's ID (decimal, or 0x and hex digits)"},
        {{"-window-id", "-5"}, "-window-id -5: not a window's ID (decimal, or 0x and hex digits)"},
        {{"-window-id", "0x20000000"}, "-window-id 0x20000000: not a window's ID (decimal, or 0x and hex digits)"},
        {{"-window-id", "99999999999999999999999"},
         "-window-id 99999999999999999999999: not a window's ID (decimal, or 0x and hex digits)"},
        {{"--window-id=\x1b[2J"}, "-window-id ?[2J: not a window's ID (decimal, or 0x and hex digits)"},
    };
    for (const auto& [words, why] : cases) {
        const Read r = read(words);
        SCOPED_TRACE(testing::PrintToString(words));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.why, why);
    }
}

// The screensaver's settings, as XScreenSaver passes them from the hack's
// description (-name value), or written --name=value.
TEST(CommandLine, TheScreensaversSettings)
{
    // 4294967295 is the highest seed, 2 to the 32nd less 1.
    const Read r = read({"-root", "-seed", "4294967295", "--delay=40000", "-catalogue", "/srv/stars"});
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_TRUE(r.line.root);
    EXPECT_TRUE(r.line.seed_given);
    EXPECT_EQ(r.line.seed, 4294967295u);
    EXPECT_TRUE(r.line.delay_given);
    EXPECT_EQ(r.line.delay_us, 40000);
    EXPECT_EQ(r.line.catalogue, "/srv/stars");
    const Read none = read({"-root"});
    EXPECT_FALSE(none.line.seed_given || none.line.delay_given || !none.line.catalogue.empty());
    // Zero is a setting like any other, so only the given flags tell it from a word left out.
    const Read zero = read({"--seed=0", "-delay", "0"});
    EXPECT_TRUE(zero.line.seed_given && zero.line.seed == 0 && zero.line.delay_given && zero.line.delay_us == 0);

    // The limits are tried one step outside: 4294967296, -1 and 1000001. A missing seed is
    // reported as an empty value, while an empty catalogue counts as missing; 2e4 is refused
    // because only digits make a whole number.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"-seed"}, "-seed : the autopilot's seed is a whole number from 0 to 4294967295"},
        {{"-seed", "4294967296"}, "-seed 4294967296: the autopilot's seed is a whole number from 0 to 4294967295"},
        {{"--seed=-1"}, "-seed -1: the autopilot's seed is a whole number from 0 to 4294967295"},
        {{"-delay", "1000001"},
         "-delay 1000001: the time between pictures is a whole number of microseconds from 0 to 1000000"},
        {{"-delay", "2e4"}, "-delay 2e4: the time between pictures is a whole number of microseconds from 0 to 1000000"},
        {{"-catalogue"}, "-catalogue: the catalogue (talvex.dat, or its folder) is missing"},
        {{"--catalogue="}, "-catalogue: the catalogue (talvex.dat, or its folder) is missing"},
    };
    for (const auto& [words, why] : refused) {
        const Read bad = read(words);
        SCOPED_TRACE(testing::PrintToString(words));
        EXPECT_FALSE(bad.ok);
        EXPECT_EQ(bad.why, why);
    }
}

// The parser on its own: the highest ID passes, 0X serves as well as 0x, and empty, null or
// space-led text is refused.
TEST(CommandLine, WindowIdsAsXScreenSaverWritesThem)
{
    unsigned long id = 0;
    EXPECT_TRUE(pc::parse_window_id("0x1FFFFFFF", id));
    EXPECT_EQ(id, 0x1FFFFFFFul);
    EXPECT_TRUE(pc::parse_window_id("0X2c00003", id));
    EXPECT_EQ(id, 0x2C00003ul);
    EXPECT_FALSE(pc::parse_window_id("", id));
    EXPECT_FALSE(pc::parse_window_id(nullptr, id));
    EXPECT_FALSE(pc::parse_window_id(" 12", id));
}

}  // namespace
