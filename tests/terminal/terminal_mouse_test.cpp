// Mouse reports from the terminal (SGR form) as the mouse driver sees them:
// motion in mickeys, buttons, position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/input/terminal_keys.h"
#include "pc/input/mouse_driver.h"
#include "pc/terminal/input/terminal_mouse.h"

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

// Reports in pixels (SGR-Pixels): a pane of 1280 x 800 pixels (160 x 50
// cells of 8 x 16), the picture 1067 x 800 from pixel 106, as the kitty
// picture puts it. Pixels are 1-based in reports.
pc::TerminalMouseState pixel_state()
{
    pc::TerminalMouseState state;
    state.set_terminal(160, 50, 8, 16, pc::PictureLayout{13, 0, 134, 50});
    state.set_pixels(pc::PixelGeometry{1280, 800, 8, 16, 106, 0, 1067, 800});
    return state;
}

struct PixelCase {
    const char* name;
    std::vector<pc::TerminalMouse> reports;
    long motion_x, motion_y;
    int x, y;  // the driver's position afterwards (0..639, 0..199)
    unsigned buttons;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PixelReports : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelReports, CountAMickeyAPixel)
{
    const PixelCase& c = GetParam();
    pc::TerminalMouseState state = pixel_state();
    pc::MouseDriver driver;
    for (const pc::TerminalMouse& r : c.reports)
        state.report(r);
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, c.motion_x);
    EXPECT_EQ(driver.motion_y, c.motion_y);
    EXPECT_EQ(driver.x, c.x);
    EXPECT_EQ(driver.y, c.y);
    EXPECT_EQ(driver.buttons, c.buttons);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PixelReports,
    ::testing::Values(
        // The picture's first pixel is frame pixel (0, 0); its last (pixel
        // 1173, 800) frame pixel (319, 199).
        PixelCase{"first_pixel_of_the_picture", {{35, 107, 1, false}}, 0, 0, 0, 0, 0},
        PixelCase{"last_pixel_of_the_picture", {{35, 1173, 800, false}}, 0, 0, 638, 199, 0},
        // One pixel is one mickey, whatever the cell; the position is the
        // frame pixel whose block holds the pointer's pixel (frame column
        // floor((x - 1 - 106) * 320 / 1067), row floor((y - 1) * 200 / 800)).
        PixelCase{"one_pixel_right", {{35, 600, 400, false}, {35, 601, 400, false}}, 1, 0, 2 * 148, 99, 0},
        PixelCase{"a_cell_and_a_half_down_left",
                  {{35, 600, 400, false}, {35, 588, 424, false}}, -12, 24, 2 * 144, 105, 0},
        PixelCase{"across_the_whole_pane", {{35, 1, 400, false}, {35, 1280, 400, false}}, 1279, 0, 638, 99, 0},
        // Frame pixel 160's block starts at picture pixel ceil(160 * 1067 /
        // 320) = 534: pane pixel 640, reported as 641.
        PixelCase{"block_boundary_before", {{35, 640, 10, false}}, 0, 0, 2 * 159, 2, 0},
        PixelCase{"block_boundary_after", {{35, 641, 10, false}}, 0, 0, 2 * 160, 2, 0},
        PixelCase{"left_margin_is_the_first_column", {{35, 20, 10, false}}, 0, 0, 0, 2, 0},
        PixelCase{"buttons_as_in_cells", {{0, 300, 300, false}, {32, 310, 300, false}}, 10, 0, 2 * 60, 74, 1},
        // kitty counts from 0: its 0 is the first pixel too.
        PixelCase{"pixel_zero", {{35, 0, 0, false}, {35, 3, 2, false}}, 2, 1, 0, 0, 0},
        // Beyond the pane: ignored.
        PixelCase{"beyond_the_pane", {{35, 600, 400, false}, {35, 1281, 400, false}}, 0, 0, 2 * 147, 99, 0}));

TEST(TerminalMouse, PixelReportsFromCellReports)
{
    // The first pixel report after cells is no motion (the last position
    // was a cell).
    pc::TerminalMouseState state;
    state.set_terminal(160, 50, 8, 16, pc::PictureLayout{13, 0, 134, 50});
    state.report(pc::TerminalMouse{35, 80, 25, false});
    state.set_pixels(pc::PixelGeometry{1280, 800, 8, 16, 106, 0, 1067, 800});
    state.report(pc::TerminalMouse{35, 640, 400, false});
    state.report(pc::TerminalMouse{35, 650, 400, false});
    pc::MouseDriver driver;
    state.deliver(driver);
    EXPECT_EQ(driver.motion_x, 10);
    EXPECT_EQ(driver.motion_y, 0);
}

struct PixelEdgeCase {
    const char* name;
    int x, y;  // reported pixel
    int dx, dy;
};

void PrintTo(const PixelEdgeCase& c, std::ostream* os) { *os << c.name; }

class PixelEdges : public ::testing::TestWithParam<PixelEdgeCase> {};

TEST_P(PixelEdges, KeepMovingOneRadianASecond)
{
    // The edges that keep turning are a cell wide (8 pixels across, 16 down)
    // at the picture's sides, and the margins beyond.
    const PixelEdgeCase& c = GetParam();
    pc::TerminalMouseState state = pixel_state();
    state.report(pc::TerminalMouse{35, c.x, c.y, false});
    pc::MouseDriver driver;
    for (long long t = 5000; t <= 6000; t += 20) {
        state.keep_moving_at_edges(t);
        state.deliver(driver);
    }
    EXPECT_EQ(driver.motion_x, c.dx * 1000);
    EXPECT_EQ(driver.motion_y, c.dy * 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PixelEdges,
    ::testing::Values(PixelEdgeCase{"inside", 640, 400, 0, 0},
                      PixelEdgeCase{"just_inside_the_left_edge", 107 + 8, 400, 0, 0},
                      PixelEdgeCase{"left_edge", 107 + 7, 400, -1, 0},
                      PixelEdgeCase{"left_margin", 30, 400, -1, 0},
                      PixelEdgeCase{"just_inside_the_right_edge", 1173 - 8, 400, 0, 0},
                      PixelEdgeCase{"right_edge", 1173 - 7, 400, 1, 0},
                      PixelEdgeCase{"top_edge", 640, 16, 0, -1},
                      PixelEdgeCase{"just_inside_the_top_edge", 640, 17, 0, 0},
                      PixelEdgeCase{"bottom_edge", 640, 800 - 15, 0, 1},
                      PixelEdgeCase{"corner", 1280, 800, 1, 1}));

}  // namespace
