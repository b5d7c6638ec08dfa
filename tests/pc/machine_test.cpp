// The rules of the PC's core, against fake ports: the key wait and the end
// of piped input, the keyboard buffer, a closed screen, the mode switches,
// the frame handed to the screen with the rows that changed, input taken
// once a frame, captures made from the frame, and the title.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "flight/picture.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "pc/png.h"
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

TEST_F(MachineTest, TheKeyBufferHoldsFifteenKeystrokesAndDropsTheRest)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [done = false](pc::Input& input) mutable {
            if (done)
                return;
            done = true;
            input.keys.push_extended(72);  // one keystroke, two codes
            for (int i = 0; i < 20; i++)
                input.keys.push(uint8_t('a' + i));
        };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    m.delay(20);
    std::vector<int> codes;
    while (m.kbhit())
        codes.push_back(m.getch());
    std::vector<int> expected = {0, 72};
    for (int i = 0; i < 14; i++)
        expected.push_back('a' + i);
    EXPECT_EQ(codes, expected);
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
    const pc::Rgb* vga = pc::vga_palette8();
    ASSERT_EQ(pic.palette.size(), 768u);
    EXPECT_EQ(pic.palette[3 * 12], vga[12].r);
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
                        "talvex - recording " + scratch.file("talvex0001.gif") + ", Ctrl+PrintScreen ends it"),
              titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "talvex - saved " + scratch.file("talvex0001.gif")),
              titles.end());
    // The second recording is still under way when the flight ends.
    set_mode(0x03);
    ASSERT_EQ(captures.saved_paths.size(), 2u);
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

TEST_F(MachineTest, ArrowKeysHeldTurnAtARadianASecond)
{
    screens.prepare = [](fake::Screen& s) {
        s.on_pump = [](pc::Input& input) { input.arrows_held = pc::arrow::right | pc::arrow::up; };
    };
    pipe.ends = false;
    pc::Machine& m = make();
    set_mode(0x13);
    reset_mouse();
    motion();
    for (int f = 0; f < 50; f++)
        m.delay(20);
    const auto [dx, dy] = motion();
    // 49 frames of 20 ms after the first that saw them held: 980 counts.
    EXPECT_NEAR(dx, 980, 2);
    EXPECT_NEAR(dy, 980, 2);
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

}  // namespace
