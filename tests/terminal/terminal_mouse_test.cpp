// Mouse reports from the terminal (SGR form) as the mouse driver sees them:
// motion in mickeys, buttons, position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/terminal_keys.h"
#include "pc/mouse_driver.h"
#include "pc/terminal/terminal_mouse.h"

namespace {

// A terminal of 160 x 50 cells of 1:2 with the picture filling it: a column
// is 960 / 160 = 6 mickeys, a row twice that, 12.
struct Driven {
    pc::MouseDriver driver;
    std::vector<int> keys;
};

Driven drive(const std::string& bytes, int columns = 160, int rows = 50)
{
    pc::TerminalMouseState state;
    state.set_terminal(columns, rows, 0, 0, pc::PictureLayout{0, 0, columns, rows});
    pc::TerminalKeys decoder;
    pc::take_mouse_reports(decoder, &state);
    pc::KeyQueue queue;
    for (unsigned char b : bytes)
        decoder.feed(b, queue);
    decoder.flush(queue);
    Driven d;
    state.deliver(d.driver);
    while (!queue.empty())
        d.keys.push_back(queue.pop());
    return d;
}

std::string report(int button, int column, int row, bool release = false)
{
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (release ? "m" : "M");
}

struct MouseCase {
    const char* name;
    std::string bytes;
    long motion_x, motion_y;
    unsigned buttons;
    std::vector<int> keys;  // key codes that came through besides the reports
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class SgrReports : public ::testing::TestWithParam<MouseCase> {};

TEST_P(SgrReports, BecomeMotionAndButtons)
{
    const MouseCase& c = GetParam();
    const Driven d = drive(c.bytes);
    EXPECT_EQ(d.driver.motion_x, c.motion_x);
    EXPECT_EQ(d.driver.motion_y, c.motion_y);
    EXPECT_EQ(d.driver.buttons, c.buttons);
    EXPECT_EQ(d.keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SgrReports,
    ::testing::Values(
        MouseCase{"first_report_is_no_motion", report(35, 80, 25), 0, 0, 0, {}},
        MouseCase{"motion_right_and_down", report(35, 80, 25) + report(35, 90, 28), 60, 36, 0, {}},
        MouseCase{"motion_left_and_up", report(35, 80, 25) + report(35, 75, 20), -30, -60, 0, {}},
        MouseCase{"motion_adds_up", report(35, 10, 10) + report(35, 11, 10) + report(35, 13, 11),
                  18, 12, 0, {}},
        MouseCase{"left_press", report(0, 5, 5), 0, 0, 1, {}},
        MouseCase{"right_press", report(2, 5, 5), 0, 0, 2, {}},
        MouseCase{"middle_press", report(1, 5, 5), 0, 0, 4, {}},
        MouseCase{"left_and_right", report(0, 5, 5) + report(2, 5, 5), 0, 0, 3, {}},
        MouseCase{"press_then_release", report(0, 5, 5) + report(0, 5, 5, true), 0, 0, 0, {}},
        MouseCase{"release_of_one_keeps_the_other",
                  report(0, 5, 5) + report(2, 5, 5) + report(0, 5, 5, true), 0, 0, 2, {}},
        MouseCase{"drag_keeps_the_button", report(0, 5, 5) + report(32, 7, 5), 12, 0, 1, {}},
        MouseCase{"press_with_shift_and_ctrl", report(0 + 4 + 16, 5, 5), 0, 0, 1, {}},
        MouseCase{"motion_without_buttons_ends_a_lost_press", report(0, 5, 5) + report(35, 6, 5),
                  6, 0, 0, {}},
        MouseCase{"wheel_is_no_button", report(64, 5, 5) + report(65, 5, 5), 0, 0, 0, {}},
        MouseCase{"extra_buttons_are_no_buttons", report(128, 5, 5) + report(130, 5, 5), 0, 0, 0, {}},
        // Malformed or impossible reports change nothing and leave no keys.
        MouseCase{"column_zero", report(0, 0, 5), 0, 0, 0, {}},
        MouseCase{"outside_the_terminal", report(35, 5, 5) + report(0, 161, 5), 0, 0, 0, {}},
        MouseCase{"below_the_terminal", report(35, 5, 5) + report(0, 5, 51), 0, 0, 0, {}},
        MouseCase{"two_numbers", "\x1b[<0;5M", 0, 0, 0, {}},
        MouseCase{"four_numbers", "\x1b[<0;5;5;5M", 0, 0, 0, {}},
        MouseCase{"empty_numbers", "\x1b[<;;M", 0, 0, 0, {}},
        MouseCase{"wrong_final_byte", "\x1b[<0;5;5X", 0, 0, 0, {}},
        MouseCase{"huge_numbers", "\x1b[<0;99999999999;5M", 0, 0, 0, {}},
        MouseCase{"button_out_of_range", "\x1b[<300;5;5M", 0, 0, 0, {}},
        MouseCase{"keys_around_reports_still_arrive", "i" + report(0, 5, 5) + "k", 0, 0, 1,
                  {'i', 'k'}}));

TEST(TerminalMouse, CrossingTheTerminalIsAWindowsWidthOfMickeys)
{
    // 170 columns: 5.647 mickeys a column; the fractions are kept, so a
    // crossing one column at a time adds up to the full 960.
    for (int columns : {80, 133, 170, 237}) {
        std::string bytes;
        for (int c = 1; c <= columns; c++)
            bytes += report(35, c, 1);
        const Driven d = drive(bytes, columns, 40);
        EXPECT_NEAR(d.driver.motion_x, 960.0 * (columns - 1) / columns, 1.0) << columns;
        EXPECT_EQ(d.driver.motion_y, 0);
    }
}

TEST(TerminalMouse, VerticalMotionFollowsTheCellShape)
{
    pc::TerminalMouseState state;
    // Cells of 10 x 25 pixels: a row is 2.5 times a column.
    state.set_terminal(96, 30, 10, 25, pc::PictureLayout{0, 0, 96, 30});
    state.report(pc::TerminalMouse{35, 1, 1, false});
    state.report(pc::TerminalMouse{35, 3, 5, false});
    pc::MouseDriver driver;
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 20);  // 2 columns of 10 mickeys
    EXPECT_EQ(driver.motion_y, 100); // 4 rows of 25 mickeys
}

TEST(TerminalMouse, AfterForgettingThePositionTheNextReportIsNoMotion)
{
    pc::TerminalMouseState state;
    state.set_terminal(160, 50, 0, 0, pc::PictureLayout{0, 0, 160, 50});
    state.report(pc::TerminalMouse{35, 10, 10, false});
    state.forget_position();
    state.report(pc::TerminalMouse{35, 100, 40, false});
    state.report(pc::TerminalMouse{35, 101, 40, false});
    pc::MouseDriver driver;
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 6);
    EXPECT_EQ(driver.motion_y, 0);
}

TEST(TerminalMouse, MotionIsDeliveredOnceAndPositionIsInTheFrame)
{
    pc::TerminalMouseState state;
    // A picture of 133 x 50 cells at column 18, row 5 of a 170 x 60 terminal.
    state.set_terminal(170, 60, 16, 32, pc::PictureLayout{18, 5, 133, 50});
    state.report(pc::TerminalMouse{35, 19, 6, false});  // the picture's first cell
    pc::MouseDriver driver;
    state.deliver(driver);
    EXPECT_EQ(driver.x, 2 * 1);  // pixel 1 (centre of the first cell), in 0..639
    EXPECT_EQ(driver.y, 2);
    state.report(pc::TerminalMouse{35, 170, 60, false});  // beyond the picture
    state.deliver(driver);
    EXPECT_EQ(driver.x, 638);
    EXPECT_EQ(driver.y, 199);
    const long moved = driver.motion_x;
    EXPECT_GT(moved, 0);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, moved);  // nothing new
}

// The pointer resting at an edge of the picture goes on moving toward it.
// A picture of 133 x 50 cells at column 18, row 5 of a 170 x 60 terminal;
// cells are 1-based in reports, so the picture spans columns 19..151 and
// rows 6..55.
struct EdgeCase {
    const char* name;
    int column, row;
    int x, y;  // the direction the motion goes on: -1, 0, 1
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class RestingAtAnEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RestingAtAnEdge, KeepsMovingOneRadianASecond)
{
    const EdgeCase& c = GetParam();
    pc::TerminalMouseState state;
    state.set_terminal(170, 60, 16, 32, pc::PictureLayout{18, 5, 133, 50});
    state.report(pc::TerminalMouse{35, c.column, c.row, false});
    pc::MouseDriver driver;
    // One second of frames of 20 ms, starting at an arbitrary moment.
    const long long start = 123456789;
    for (long long t = start; t <= start + 1000; t += 20) {
        state.keep_moving_at_edges(t);
        state.deliver(driver);
    }
    EXPECT_EQ(driver.motion_x, c.x * 1000);
    EXPECT_EQ(driver.motion_y, c.y * 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RestingAtAnEdge,
    ::testing::Values(EdgeCase{"inside", 80, 30, 0, 0},
                      EdgeCase{"next_to_the_right_edge", 150, 30, 0, 0},
                      EdgeCase{"right_edge", 151, 30, 1, 0},
                      EdgeCase{"beyond_the_right_edge", 170, 30, 1, 0},
                      EdgeCase{"left_edge", 19, 30, -1, 0},
                      EdgeCase{"beyond_the_left_edge", 1, 30, -1, 0},
                      EdgeCase{"top_edge", 80, 6, 0, -1},
                      EdgeCase{"bottom_edge", 80, 55, 0, 1},
                      EdgeCase{"bottom_right_corner", 170, 60, 1, 1},
                      EdgeCase{"top_left_corner", 19, 6, -1, -1}));

TEST(TerminalMouse, EdgeMotionFollowsTheClockNotTheFrames)
{
    pc::TerminalMouseState state;
    state.set_terminal(160, 50, 0, 0, pc::PictureLayout{0, 0, 160, 50});
    state.report(pc::TerminalMouse{35, 160, 20, false});
    pc::MouseDriver driver;
    state.keep_moving_at_edges(1000);
    state.keep_moving_at_edges(1033);  // 33 ms: 33 mickeys
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 33);
    state.keep_moving_at_edges(1033);  // no time passed
    state.keep_moving_at_edges(1000);  // a clock going back moves nothing
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 33);
    // A long pause (a stop, the cursor shown) counts as 100 ms at most.
    state.keep_moving_at_edges(6000);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 33 + 100);
}

TEST(TerminalMouse, EdgeMotionStopsWhenThePointerLeavesTheEdge)
{
    pc::TerminalMouseState state;
    state.set_terminal(160, 50, 0, 0, pc::PictureLayout{0, 0, 160, 50});
    pc::MouseDriver driver;
    state.keep_moving_at_edges(0);
    state.keep_moving_at_edges(20);  // no report yet: no pointer to rest anywhere
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 0);
    state.report(pc::TerminalMouse{35, 1, 20, false});
    state.keep_moving_at_edges(40);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, -20);
    // Back inside, by 5 columns of 6 mickeys: only that motion counts.
    state.report(pc::TerminalMouse{35, 6, 20, false});
    state.keep_moving_at_edges(60);
    state.keep_moving_at_edges(80);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, -20 + 30);
    // After a stop the pointer's cell is not known until the next report.
    state.report(pc::TerminalMouse{35, 160, 20, false});
    state.deliver(driver);
    const long at_the_edge = driver.motion_x;
    state.forget_position();
    state.keep_moving_at_edges(100);
    state.keep_moving_at_edges(120);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, at_the_edge);
}

}  // namespace
