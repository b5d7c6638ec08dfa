// The rules of the PC's core, against fake ports: the key wait and the end
// of piped input, the keyboard buffer, a closed screen, the mode switches,
// the frame handed to the screen with the rows that changed, input taken
// once a frame, captures made from the frame, and the title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>

#include "flight/picture.h"
#include "pc/core/machine.h"
#include "pc/core/palette.h"
#include "pc/capture/encoders/png.h"
#include "pc/fake_ports.h"
#include "support/scratch.h"

namespace {

constexpr const char* flight_title = "talvex - mouse turns, left button faster, right button slower, Esc ends";

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { captures.dir = scratch.path(); }

    pc::Machine& make(pc::HostSettings s = {})
    {
        machine = std::make_unique<pc::Machine>(s, pc::Ports{console, pipe, clock, screens, captures}, frame);
        return *machine;
    }
    void set_mode(unsigned mode)
    {
        REGS r = {};
        r.x.ax = uint16_t(mode);
        machine->int86(0x10, &r, &r);
    }
    // INT 33h function 0, as the program resets the driver.
    void reset_mouse()
    {
        REGS r = {};
        machine->int86(0x33, &r, &r);
    }
    // INT 33h function 11: the motion counters.
    std::pair<int, int> motion()
    {
        REGS r = {};
        r.x.ax = 11;
        machine->int86(0x33, &r, &r);
        return {int16_t(r.x.cx), int16_t(r.x.dx)};
    }
    fake::Screen::Record& screen(size_t n = 0) { return *screens.opened.at(n); }

    test_support::Scratch scratch;
    fake::Console console;
    fake::Clock clock;
    fake::Pipe pipe{clock};
    fake::Screens screens;
    fake::Captures captures;
    unsigned char frame[pc::frame_bytes] = {};
    std::unique_ptr<pc::Machine> machine;
};

TEST_F(MachineTest, TheEndOfPipedInputPassesTheKeyWaitAsEnter)
{
    pipe.bytes = {'x'};
    pc::Machine& m = make();
    EXPECT_EQ(m.getch(), 'x');
    EXPECT_EQ(m.getch(), 13);
    EXPECT_EQ(m.getch(), 13);  // and every wait after it
}

TEST_F(MachineTest, APipeLongerThanTheBufferLosesNothing)
{
    for (int i = 0; i < 40; i++)
        pipe.bytes.push_back(uint8_t('A' + i));
    pc::Machine& m = make();
    std::string got;
    for (int i = 0; i < 40; i++)
        got += char(m.getch());
    std::string expected;
    for (int i = 0; i < 40; i++)
        expected += char('A' + i);
    EXPECT_EQ(got, expected);
}

TEST_F(MachineTest, ClosingTheScreenIsOneEscAheadOfTheKeysWaiting)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 1) {
                for (int i = 0; i < 20; i++)
                    input.keys.push('i');
                input.screen_closed = true;
            }
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    ASSERT_TRUE(m.kbhit());
    EXPECT_EQ(m.getch(), 27);
    EXPECT_FALSE(m.kbhit());
}

TEST_F(MachineTest, TheSwitchBackToTextModeClosesTheScreenAndClearsKeysAndMouse)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [](pc::Input& input) {
            input.keys.push('q');
            input.mouse.add_motion(30, -4);
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    ASSERT_TRUE(m.kbhit());
    set_mode(0x03);
    EXPECT_TRUE(screen().gone);
    EXPECT_FALSE(m.kbhit());
    EXPECT_EQ(m.input().mouse.motion_x, 0);
    EXPECT_EQ(m.input().mouse.motion_y, 0);
    EXPECT_TRUE(m.text_mode());
}

TEST_F(MachineTest, NoScreenForTheFlightGivesUpWithTheReason)
{
    screens.refuse = "cannot open a window: no display";
    make();
    try {
        set_mode(0x13);
        FAIL() << "the PC went on without a screen";
    } catch (const fake::GaveUp& e) {
        EXPECT_STREQ(e.what(), "cannot open a window: no display");
    }
}

TEST_F(MachineTest, DelayPresentsTheFrameWithTheRowsThatChangedAndKeepsItsPace)
{
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);  // the first frame: everything counts as changed
    frame[5 * 320 + 10] = 9;
    frame[7 * 320 + 300] = 4;
    const long long before = clock.now;
    m.delay(20);
    EXPECT_EQ(clock.now, before + 20'000);
    m.delay(20);  // nothing changed
    const auto& p = screen().presents;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(p[0].all);
    EXPECT_FALSE(p[1].all);
    EXPECT_EQ(p[1].first, 5);
    EXPECT_EQ(p[1].end, 8);
    for (int row = 0; row < 200; row++)
        EXPECT_EQ(p[1].rows[size_t(row)], row == 5 || row == 7) << "row " << row;
    EXPECT_EQ(p[1].pixels[5 * 320 + 10], 9);
    EXPECT_EQ(p[2].first, p[2].end);
    // The switch clears the frame, as the video BIOS did.
    set_mode(0x03);
    set_mode(0x13);
    EXPECT_EQ(frame[5 * 320 + 10], 0);
}

// -delay: at most a picture every so long; the frames between are not
// waited for one by one, their waits are slept in one after the picture, so
// the flight keeps its pace; the picture shown is the latest frame, with
// every row that changed since the one shown before.
TEST_F(MachineTest, APictureIntervalShowsEveryFewFramesWithAllThatChangedMeanwhile)
{
    pipe.ends = false;
    pc::HostSettings s;
    s.picture_interval_us = 60'000;  // every third 20 ms frame
    pc::Machine& m = make(s);
    set_mode(0x13);
    const long long start = clock.now;
    m.delay(20);  // the first frame: at once
    EXPECT_EQ(clock.now, start + 20'000);
    frame[3 * 320] = 7;
    m.delay(20);
    frame[9 * 320] = 8;
    m.delay(20);
    EXPECT_EQ(clock.now, start + 20'000) << "the frames between pictures are not waited for one by one";
    m.delay(20);
    EXPECT_EQ(clock.now, start + 80'000) << "four frames take four frames' time";
    const auto& p = screen().presents;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].first, 3);
    EXPECT_EQ(p[1].end, 10);
    EXPECT_TRUE(p[1].rows[3] && p[1].rows[9]);
    EXPECT_EQ(p[1].pixels[9 * 320], 8);
    for (int i = 0; i < 6; i++)
        m.delay(20);
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(clock.now, start + 200'000);
    // What was owed when the flight ends is not slept in the text mode.
    m.delay(20);
    set_mode(0x03);
    const long long text_mode = clock.now;
    m.delay(20);
    EXPECT_EQ(clock.now, text_mode + 20'000);
}

// A screen that paints only around what changed gets the frame before, in
// the rows that changed; one that does not is given none (and the machine
// copies nothing for it).
TEST_F(MachineTest, TheFrameBeforeGoesOnlyToAScreenThatDrawsFromIt)
{
    for (const bool from_before : {true, false}) {
        SCOPED_TRACE(from_before ? "draws from the frame before" : "does not");
        screens.make = [from_before] {
            auto s = std::make_unique<fake::Screen>();
            s->from_before = from_before;
            return s;
        };
        pc::Machine& m = make();
        set_mode(0x13);
        frame[5 * 320 + 10] = 9;
        m.delay(20);
        frame[5 * 320 + 10] = 3;
        frame[5 * 320 + 11] = 7;
        m.delay(20);
        const auto& p = screen(screens.opened.size() - 1).presents;
        ASSERT_EQ(p.size(), 2u);
        if (!from_before) {
            EXPECT_TRUE(p[1].before.empty());
            continue;
        }
        ASSERT_FALSE(p[1].before.empty());
        EXPECT_EQ(p[1].before[5 * 320 + 10], 9);
        EXPECT_EQ(p[1].before[5 * 320 + 11], 0);
        EXPECT_EQ(p[1].pixels[5 * 320 + 10], 3);
    }
}

TEST_F(MachineTest, InputIsTakenOnceAFrame)
{
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    for (int f = 0; f < 10; f++) {
        m.kbhit();
        m.delay(20);
    }
    // Once at the end of each delay; the key test right after it reads
    // nothing again.
    EXPECT_EQ(screen().pumps, 11);
    EXPECT_EQ(pipe.polls, 11);
}

TEST_F(MachineTest, PrintScreenSavesTheShownFrameAsAnIndexedPicture)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 1)
                input.host_key(pc::HostKey::screenshot);
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    frame[100 * 320 + 160] = 12;
    frame[0] = 255;
    // Shown, and the key comes while it is: the picture is the frame shown,
    // whatever the program draws next.
    m.delay(20);
    frame[100 * 320 + 160] = 0;
    EXPECT_EQ(screen().titles.back(), "talvex - saved " + scratch.file("talvex0001.png"));
    ASSERT_EQ(captures.saved_paths.size(), 1u);
    flight::Picture pic;
    std::string why;
    ASSERT_TRUE(flight::read_picture(scratch.file("talvex0001.png"), pic, why)) << why;
    EXPECT_EQ(pic.width, 1600u);
    EXPECT_EQ(pic.height, 1200u);
    EXPECT_EQ(pic.at(160 * 5 + 2, 100 * 6 + 3), 12);
    EXPECT_EQ(pic.at(4, 5), 255);
    EXPECT_EQ(pic.at(5, 6), 0);
    // The VGA colours as far as the highest index in the picture.
    EXPECT_EQ(pic.palette, flight::vga_palette_to_highest_index(pic));
    EXPECT_EQ(pic.palette.size(), 256u * 3);
    // The note goes after two seconds.
    clock.now += 2'100'000;
    m.delay(20);
    EXPECT_EQ(screen().titles.back(), flight_title);
}

TEST_F(MachineTest, ARecordingRunsFromOneHostKeyToTheNextAndEndsWithTheFlight)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            ++n;
            if (n == 1 || n == 4)
                input.host_key(pc::HostKey::record);
            if (n == 6)
                input.host_key(pc::HostKey::record);
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    for (int f = 0; f < 7; f++) {
        frame[f] = uint8_t(f + 1);
        m.delay(20);
    }
    const auto& titles = screen().titles;
    EXPECT_NE(std::find(titles.begin(), titles.end(),
                        "talvex - recording " + scratch.file("talvex0001.gif") + ", Ctrl+F6 ends it"),
              titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "talvex - saved " + scratch.file("talvex0001.gif")),
              titles.end());
    // The second recording is still under way when the flight ends: no
    // screen is left, and standard error names it.
    EXPECT_TRUE(console.told.empty());
    set_mode(0x03);
    ASSERT_EQ(captures.saved_paths.size(), 2u);
    EXPECT_EQ(console.told, std::vector<std::string>{"saved " + scratch.file("talvex0002.gif")});
    for (const char* name : {"talvex0001.gif", "talvex0002.gif"}) {
        std::ifstream in(scratch.file(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string gif = bytes.str();
        ASSERT_GE(gif.size(), 14u) << name;
        EXPECT_EQ(gif.substr(0, 6), "GIF89a") << name;
        EXPECT_EQ(gif.back(), ';') << name;  // the trailer: a whole file
    }
}

TEST_F(MachineTest, TheHostKeyForFullScreenGoesToTheScreen)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [](pc::Input& input) { input.host_key(pc::HostKey::full_screen); };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    EXPECT_EQ(screen().full_screen_toggles, 1);
    EXPECT_FALSE(m.kbhit());  // no key for the program
}

// Arrow keys held turn at a radian a second (49 frames of 20 ms after the
// first that saw them held: 980 counts). A steady steer the screen asks for
// (a gamepad's stick) goes the same way as the arrow keys, at its share of
// their rate, and the two together never go faster than the keys alone.
struct SteerCase {
    const char* name;
    unsigned arrows;
    float steer_x, steer_y;
    int dx, dy;  // counts after 49 frames of 20 ms
};

class MachineSteer : public MachineTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(MachineSteer, MovesTheMouseAtItsShareOfARadianASecond)
{
    const SteerCase c = GetParam();
    screens.prepare = [c](fake::Screen& s) {
        s.on_pump = [c](pc::Input& input) {
            input.arrows_held = c.arrows;
            input.steer_x = c.steer_x;
            input.steer_y = c.steer_y;
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    reset_mouse();
    motion();
    for (int f = 0; f < 50; f++)
        m.delay(20);
    const auto [dx, dy] = motion();
    EXPECT_NEAR(dx, c.dx, 2);
    EXPECT_NEAR(dy, c.dy, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Steers, MachineSteer,
    ::testing::Values(SteerCase{"arrow_keys_right_and_up", pc::arrow::right | pc::arrow::up, 0.0f, 0.0f, 980, 980},
                      SteerCase{"stick_right_half_and_toward_you", 0, 0.5f, 0.25f, 490, 245},
                      SteerCase{"stick_left_and_away", 0, -1.0f, -0.75f, -980, -735},
                      SteerCase{"stick_with_the_arrow_key_is_no_faster", pc::arrow::right, 1.0f, 0.0f, 980, 0},
                      SteerCase{"stick_against_the_arrow_key", pc::arrow::right, -0.5f, 0.0f, 490, 0},
                      SteerCase{"out_of_range_is_full_rate", 0, 7.0f, -7.0f, 980, -980},
                      SteerCase{"no_number_is_no_steer", 0, std::nanf(""), std::numeric_limits<float>::infinity(), 0, 0}),
    [](const ::testing::TestParamInfo<SteerCase>& i) { return std::string(i.param.name); });

TEST_F(MachineTest, SteeringStopsInTextModeAndTheStickIsLetGoThen)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 1)
                input.steer_x = 1.0f;  // held once, then the screen says nothing more
        };
    };
    pc::HostSettings settings;
    settings.console_in_window = true;  // the same screen shows the console after the flight
    pipe.ends = false;
    pc::Machine& m = make(settings);
    set_mode(0x13);
    reset_mouse();
    for (int f = 0; f < 10; f++)
        m.delay(20);
    EXPECT_GT(motion().first, 150);
    set_mode(0x03);
    EXPECT_EQ(m.input().steer_x, 0.0f);
    set_mode(0x13);
    reset_mouse();
    for (int f = 0; f < 10; f++)
        m.delay(20);
    EXPECT_EQ(motion().first, 0);
}

TEST_F(MachineTest, TheConsoleInTheWindowOpensAtTheFirstOutputAndTakesTheKeyThere)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 3)
                input.keys.push('k');
        };
    };
    pipe.ends = true;  // standard input has ended: in a window anyone sees, that is no key
    pc::HostSettings s;
    s.console_in_window = true;
    pc::Machine& m = make(s);
    m.clrscr();
    EXPECT_EQ(screens.consoles, 0);
    const char text[] = "Nacteno";
    m.print(text, sizeof text - 1);
    EXPECT_EQ(screens.consoles, 1);
    EXPECT_EQ(console.text, "Nacteno");  // standard output gets every byte too
    EXPECT_EQ(m.getch(), 'k');
    EXPECT_EQ(screen().console_row0.substr(0, 7), "Nacteno");
    EXPECT_EQ(screen().titles.back(), "talvex");
    // The flight in the same window.
    set_mode(0x13);
    EXPECT_EQ(screens.flights, 0);
    m.delay(20);
    EXPECT_EQ(screen().titles.back(), flight_title);
    set_mode(0x03);
    EXPECT_FALSE(screen().gone);
}

TEST_F(MachineTest, AClosedConsoleWindowAnswersEscAndLeavesNothingToLingerFor)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [](pc::Input& input) { input.screen_closed = true; };
    };
    pipe.ends = false;
    pc::HostSettings s;
    s.console_in_window = true;
    pc::Machine& m = make(s);
    m.print("x", 1);
    EXPECT_EQ(m.getch(), 27);
    EXPECT_EQ(m.kbhit(), 1);
    m.linger();  // returns at once: the window is gone
}

TEST_F(MachineTest, AConsoleWindowNobodySeesPassesTheWaitAtTheEndOfInput)
{
    screens.prepare = [](fake::Screen& s) { s.is_seen = false; };
    pc::HostSettings s;
    s.console_in_window = true;
    pc::Machine& m = make(s);
    m.print("x", 1);
    EXPECT_EQ(m.getch(), 13);
}

namespace hint_cases {

// A key typed after a while at the console's key wait: a wait of a second
// or more says what a key does, until the key.
struct Case {
    const char* name;
    long long key_after_us;
    std::vector<std::string> hints;
};
const Case cases[] = {
    {"key_at_once", 0, {}},
    {"key_just_before_a_second", 990'000, {}},
    {"key_after_a_second_and_a_half", 1'500'000, {"press any key to fly", ""}},
    {"key_after_a_minute", 60'000'000, {"press any key to fly", ""}},
};

}  // namespace hint_cases

TEST_F(MachineTest, AKeyWaitOfASecondSaysWhatAKeyDoesUntilTheKey)
{
    for (const hint_cases::Case& c : hint_cases::cases) {
        SCOPED_TRACE(c.name);
        console = fake::Console();
        pipe.bytes = {'x'};
        pipe.ends = false;
        pipe.bytes_from_us = clock.now + c.key_after_us;
        pc::Machine& m = make();
        m.print("Nacteno", 7);
        EXPECT_EQ(m.getch(), 'x');
        EXPECT_EQ(console.hints, c.hints);
        EXPECT_EQ(console.text, "Nacteno");  // the console's bytes are the program's alone
        EXPECT_GE(clock.now, pipe.bytes_from_us);
    }
}

TEST_F(MachineTest, TheHintOfTheConsoleInTheWindowIsInTheTitleAndGoesWithTheKey)
{
    // The window's keys: 'k' once the clock reaches key_at.
    long long key_at = clock.now + 1'500'000;
    screens.prepare = [this, &key_at](fake::Screen& s) {
        s.on_pump = [this, &key_at](pc::Input& input) {
            if (key_at != 0 && clock.now >= key_at) {
                input.keys.push('k');
                key_at = 0;
            }
        };
    };
    pipe.ends = true;
    pc::HostSettings s;
    s.console_in_window = true;
    pc::Machine& m = make(s);
    m.print("Nacteno", 7);
    EXPECT_EQ(m.getch(), 'k');
    EXPECT_EQ(screen().titles, (std::vector<std::string>{"talvex", "talvex - press any key to fly", "talvex"}));
    EXPECT_EQ(console.hints, (std::vector<std::string>{"press any key to fly", ""}));

    // A flight, and then the program has ended with the console on the
    // screen: the window waits for a key, and after a while says that a
    // key ends talvex.
    set_mode(0x13);
    m.delay(20);
    set_mode(0x03);
    screen().titles.clear();
    console.hints.clear();
    key_at = clock.now + 3'000'000;
    m.linger();
    EXPECT_EQ(key_at, 0);  // the key ended it
    EXPECT_EQ(screen().titles, (std::vector<std::string>{"talvex - press any key to end", "talvex"}));
    EXPECT_EQ(console.hints, (std::vector<std::string>{"press any key to end", ""}));
    EXPECT_TRUE(screen().gone);
}

TEST_F(MachineTest, PrintScreenWhileTheWindowShowsTheConsoleSavesTheConsoleAsShown)
{
    // The console's picture: a lit column 0 and a lit row 399, the rest
    // dark but for one pixel at half brightness.
    std::vector<unsigned char> console_picture(size_t(pc::console_picture_width) * pc::console_picture_height);
    for (int y = 0; y < pc::console_picture_height; y++)
        console_picture[size_t(y) * pc::console_picture_width] = 255;
    for (int x = 0; x < pc::console_picture_width; x++)
        console_picture[size_t(399) * pc::console_picture_width + size_t(x)] = 255;
    console_picture[size_t(200) * pc::console_picture_width + 321] = 128;
    screens.prepare = [&console_picture](fake::Screen& s) {
        s.console_pixels = console_picture;
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 2)
                input.host_key(pc::HostKey::screenshot);
            if (n == 3)
                input.keys.push('k');
        };
    };
    pc::HostSettings s;
    s.console_in_window = true;
    pc::Machine& m = make(s);
    frame[0] = 9;  // a frame nobody sees yet: not in the picture
    m.print("Nacteno", 7);
    EXPECT_EQ(m.getch(), 'k');
    EXPECT_EQ(screen().titles.back(), "talvex - saved " + scratch.file("talvex0001.png"));
    flight::Picture pic;
    std::string why;
    ASSERT_TRUE(flight::read_picture(scratch.file("talvex0001.png"), pic, why)) << why;
    // 1600 x 1200 as the frame's pictures: a console pixel is 2 or 3 wide
    // (2.5 on average) and 3 high, so the picture has the window's 4:3.
    ASSERT_EQ(pic.width, 1600u);
    ASSERT_EQ(pic.height, 1200u);
    EXPECT_FALSE(pic.has_aspect);
    int wrong = 0;
    for (int y = 0; y < 1200; y++)
        for (int x = 0; x < 1600; x++)
            wrong += pic.at(x, y) != console_picture[size_t(y / 3) * pc::console_picture_width + size_t(x * 2 / 5)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pic.at(0, 0), 255);
    EXPECT_EQ(pic.at(3, 0), 0);  // console column 1 begins at picture column 3
    EXPECT_EQ(pic.at(803, 600), 128);
    // Brightness b is the text's light grey times b / 255.
    const pc::Rgb grey = pc::vga_palette8()[7];
    ASSERT_EQ(pic.palette.size(), 768u);
    EXPECT_EQ(pic.palette[3 * 255], grey.r);
    EXPECT_EQ(pic.palette[3 * 0], 0);
    EXPECT_EQ(pic.palette[3 * 128 + 1], grey.g * 128 / 255);
}

}  // namespace

// --- who flies: the autopilot, the attract mode, the hint ------------------

// A frame with a few stars far ahead (colour 40) in the middle, or none.
void draw_stars(unsigned char* frame, bool stars)
{
    std::memset(frame, 0, pc::frame_bytes);
    if (stars)
        for (int i = 0; i < 60; i++)
            frame[(70 + i % 60) * 320 + 100 + (i * 37) % 120] = 40;
}

TEST_F(MachineTest, TheAutopilotPassesTheKeyWaitAfterItsMomentAndFliesWithKeysAndCounts)
{
    pipe.ends = false;  // a terminal nobody types at
    pc::HostSettings s;
    s.autopilot = true;
    s.autopilot_seed_given = true;
    s.autopilot_seed = 5;
    pc::Machine& m = make(s);
    const long long began = clock.now;
    EXPECT_EQ(m.getch(), 13);
    EXPECT_GE(clock.now - began, 1000LL * pc::autopilot_wait_ms);
    EXPECT_LT(clock.now - began, 1000LL * pc::autopilot_wait_ms + 20'000);  // the wait sleeps up to the moment

    set_mode(0x13);
    reset_mouse();
    draw_stars(frame, true);
    EXPECT_EQ(screen().titles.back(), "talvex - autopilot: move the mouse or press a key to take over");
    // What a second autopilot of the same seed answers to the same frames
    // is what reaches the program: its key through the key test, its counts
    // through function 11.
    pc::Autopilot twin;
    pc::autopilot_start(twin, 5);
    int keys = 0;
    long turned = 0;
    for (int f = 0; f < 100; f++) {
        m.delay(20);
        const pc::AutopilotHands expected = pc::autopilot_frame(twin, m.shown());
        const auto [dx, dy] = motion();
        EXPECT_EQ(dx, expected.dx) << "frame " << f;
        EXPECT_EQ(dy, expected.dy) << "frame " << f;
        turned += std::abs(dx) + std::abs(dy);
        if (expected.key != pc::AutopilotHands::no_key) {
            ASSERT_TRUE(m.kbhit()) << "frame " << f;
            EXPECT_EQ(m.getch(), expected.key);
            keys++;
        } else {
            EXPECT_FALSE(m.kbhit()) << "frame " << f;
        }
    }
    EXPECT_GT(keys, 0);    // it sped up
    EXPECT_GT(turned, 0);  // and turned
    EXPECT_TRUE(m.cockpit().autopilot_flies());
}

TEST_F(MachineTest, TheUsersFirstKeyMotionOrButtonTakesTheFlightOver)
{
    struct Case {
        const char* what;
        std::function<void(pc::Input&)> hand;
        int key_for_program;  // the user's key the program then reads, or -1
    };
    const Case cases[] = {
        {"a key", [](pc::Input& in) { in.keys.push(' '); }, ' '},
        {"motion", [](pc::Input& in) { in.mouse.add_motion(3, 0); }, -1},
        {"a button", [](pc::Input& in) { in.mouse.buttons = 1; }, -1},
        {"an arrow held", [](pc::Input& in) { in.arrows_held = pc::arrow::left; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool armed = false;  // the next pump brings the user's hand
        screens.prepare = [&](fake::Screen& sc) {
            sc.on_pump = [&](pc::Input& in) {
                if (armed)
                    c.hand(in);
                armed = false;
            };
        };
        pipe.ends = false;
        pc::HostSettings s;
        s.autopilot = true;
        pc::Machine& m = make(s);
        EXPECT_EQ(m.getch(), 13);
        set_mode(0x13);
        reset_mouse();
        draw_stars(frame, true);
        for (int f = 0; f < 28; f++) {
            m.delay(20);
            if (m.kbhit())  // as the program reads: one key a frame
                m.getch();
            motion();
        }
        EXPECT_TRUE(m.cockpit().autopilot_flies());
        const long flown = m.cockpit().autopilot().frame;
        armed = true;
        m.delay(20);
        EXPECT_FALSE(m.cockpit().autopilot_flies());
        // Only what the user did reaches the program now.
        if (c.key_for_program >= 0) {
            ASSERT_TRUE(m.kbhit());
            EXPECT_EQ(m.getch(), c.key_for_program);
        }
        EXPECT_FALSE(m.kbhit());
        for (int f = 0; f < 20; f++)
            m.delay(20);
        EXPECT_EQ(m.cockpit().autopilot().frame, flown);
        EXPECT_EQ(screen(screens.opened.size() - 1).titles.back(), flight_title);
        set_mode(0x03);
    }
}

TEST_F(MachineTest, AKeyAtTheWaitIsTheUsersAndTheUserFlies)
{
    pipe.ends = false;
    pipe.bytes = {'x'};
    pc::HostSettings s;
    s.autopilot = true;
    pc::Machine& m = make(s);
    EXPECT_EQ(m.getch(), 'x');
    set_mode(0x13);
    draw_stars(frame, true);
    m.delay(20);
    EXPECT_FALSE(m.cockpit().autopilot_flies());
    EXPECT_FALSE(m.kbhit());
    EXPECT_EQ(screen().titles.back(), flight_title);
}

TEST_F(MachineTest, TheAttractModeTakesTheKeyWaitAfterItsTimeWithoutAKey)
{
    pipe.ends = false;
    pc::HostSettings s;
    s.attract_after_ms = 60'000;
    {
        pc::Machine& m = make(s);
        const long long began = clock.now;
        EXPECT_EQ(m.getch(), 13);
        const long long waited_ms = (clock.now - began) / 1000;
        EXPECT_GE(waited_ms, 60'000 + pc::autopilot_wait_ms);
        EXPECT_LE(waited_ms, 60'000 + pc::autopilot_wait_ms + 20);
        set_mode(0x13);
        EXPECT_TRUE(m.cockpit().autopilot_flies());
    }
    // A key within the minute is the user's, and so is the flight.
    pipe.bytes = {'q'};
    pc::Machine& m = make(s);
    EXPECT_EQ(m.getch(), 'q');
    set_mode(0x13);
    EXPECT_FALSE(m.cockpit().autopilot_flies());
}

TEST_F(MachineTest, AViewWithoutStarsForTwoSecondsIsToldOfInTheUsersFlightOnly)
{
    const std::string behind = "talvex - the stars are behind you: move the mouse to turn round";
    for (const bool autopilot : {false, true}) {
        SCOPED_TRACE(autopilot ? "autopilot" : "user");
        pipe.ends = false;
        if (!autopilot)
            pipe.bytes = {'x'};
        pc::HostSettings s;
        s.autopilot = autopilot;
        pc::Machine& m = make(s);
        m.getch();
        set_mode(0x13);
        draw_stars(frame, false);
        bool told = false;
        long told_after_ms = -1;
        for (int f = 0; f < 150 && !told; f++) {
            m.delay(20);
            if (m.kbhit())  // as the program reads: one key a frame
                m.getch();
            told = m.title() == behind;
            if (told)
                told_after_ms = (f + 1) * 20;
        }
        if (autopilot) {
            EXPECT_FALSE(told);
            continue;
        }
        ASSERT_TRUE(told);
        EXPECT_GE(told_after_ms, 2000);
        EXPECT_LE(told_after_ms, 2040);
        // A star in view again: the title names the controls.
        draw_stars(frame, true);
        m.delay(20);
        EXPECT_EQ(m.title(), flight_title);
    }
}

// --- the notice over the picture ---------------------------------------------

// The notices a screen was given, "" where one was taken away, each with
// the time since the flight began.
struct NoticeSeen {
    std::string text;
    long long after_ms;
};

TEST_F(MachineTest, ANoticeTellsWhatTheHostDidAndGoesByItselfAfterFourSeconds)
{
    // Each row: what happens in the second frame, and the notice it brings.
    struct Case {
        const char* name;
        pc::HostKey key;
        std::function<std::string(const std::string&)> notice;
    };
    const Case cases[] = {
        {"screenshot", pc::HostKey::screenshot, [](const std::string& dir) { return "saved " + dir + "/talvex0001.png"; }},
        {"recording", pc::HostKey::record,
         [](const std::string& dir) { return "recording " + dir + "/talvex0001.gif, Ctrl+F6 ends it"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::Scratch here;
        captures.dir = here.path();
        const pc::HostKey key = c.key;
        screens.prepare = [key](fake::Screen& s) {
            s.on_pump = [key, n = 0](pc::Input& input) mutable {
                if (++n == 2)
                    input.host_key(key);
            };
        };
        pipe.ends = false;
        pc::Machine& m = make();
        set_mode(0x13);
        draw_stars(frame, true);
        const long long began = clock.now;
        std::vector<NoticeSeen> seen;
        for (int f = 0; f < 300; f++) {
            m.delay(20);
            const auto& notices = screens.opened.back()->notices;
            if (seen.size() < notices.size())
                seen.push_back({notices.back(), (clock.now - began) / 1000});
        }
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].text, c.notice(here.path()));
        EXPECT_LE(seen[0].after_ms, 60);
        EXPECT_EQ(seen[1].text, "");
        EXPECT_GE(seen[1].after_ms - seen[0].after_ms, 4000);
        EXPECT_LE(seen[1].after_ms - seen[0].after_ms, 4040);
        // The frames handed to the screen are the program's alone.
        for (const fake::Presented& p : screen(screens.opened.size() - 1).presents)
            ASSERT_EQ(std::memcmp(p.pixels.data(), frame, pc::frame_bytes), 0);
        machine.reset();
        screens.opened.clear();
    }
}

TEST_F(MachineTest, TheCockpitsSayingsAreNoticesThatGoWhenTheyStopBeingTrue)
{
    // The autopilot is told of as the flight begins, for four seconds.
    {
        pipe.ends = false;
        pc::HostSettings s;
        s.autopilot = true;
        pc::Machine& m = make(s);
        m.getch();
        set_mode(0x13);
        draw_stars(frame, true);
        ASSERT_FALSE(screen().notices.empty());
        EXPECT_EQ(screen().notices[0], "autopilot: move the mouse or press a key to take over");
        for (int f = 0; f < 210; f++)
            m.delay(20);
        ASSERT_EQ(screen().notices.size(), 2u);
        EXPECT_EQ(screen().notices[1], "");
        // The title still says who flies.
        EXPECT_EQ(m.title(), "talvex - autopilot: move the mouse or press a key to take over");
        machine.reset();
        screens.opened.clear();
    }
    // An empty sky for two seconds is told of; a star in view again takes
    // the notice away at once.
    pipe.bytes = {'x'};
    pc::Machine& m = make();
    m.getch();
    set_mode(0x13);
    draw_stars(frame, false);
    int f = 0;
    while (m.notice().empty() && f++ < 150)
        m.delay(20);
    EXPECT_EQ(m.notice(), "the stars are behind you: move the mouse to turn round");
    EXPECT_GE(f * 20, 2000);
    draw_stars(frame, true);
    m.delay(20);
    EXPECT_EQ(m.notice(), "");
    EXPECT_EQ(screen().notices.back(), "");
}

TEST_F(MachineTest, AFailedCaptureNamesEveryPlaceTriedAndKeepsOffAScreenDrawnOnStandardError)
{
    // The pictures folder could not be made: no place is left.
    captures.dir = "";
    captures.passed_over = "the current directory /ro cannot be written (Read-only file system), and "
                           "/home/u/Pictures cannot be made (Read-only file system)";
    for (const bool on_stderr : {false, true}) {
        SCOPED_TRACE(on_stderr ? "terminal display" : "window");
        screens.prepare = [on_stderr](fake::Screen& s) {
            s.covers_stderr = on_stderr;
            s.on_pump = [n = 0](pc::Input& input) mutable {
                if (++n == 1)
                    input.host_key(pc::HostKey::screenshot);
            };
        };
        pipe.ends = false;
        console.told.clear();
        pc::Machine& m = make();
        set_mode(0x13);
        m.delay(20);
        const std::string said = "screenshot not saved: " + captures.passed_over;
        EXPECT_EQ(m.notice(), said);
        EXPECT_EQ(m.title(), "talvex - " + said);
        EXPECT_EQ(console.told, on_stderr ? std::vector<std::string>{} : std::vector<std::string>{said});
        machine.reset();
        screens.opened.clear();
    }
    // A place was found after the current directory, and writing there
    // failed: both are named.
    test_support::Scratch ro;
    captures.dir = ro.file("missing");
    captures.passed_over = "the current directory /ro cannot be written (Read-only file system)";
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [n = 0](pc::Input& input) mutable {
            if (++n == 1)
                input.host_key(pc::HostKey::screenshot);
        };
    };
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    EXPECT_EQ(m.notice(), "screenshot not saved: " + captures.passed_over + "; and cannot write " +
                              ro.file("missing") + "/talvex0001.png: No such file or directory");
}
