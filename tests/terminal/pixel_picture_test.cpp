// Where the picture sits in the terminal's pixels, and the blocks of device
// pixels the frame's pixels cover.
#include <gtest/gtest.h>

#include <vector>

#include "pc/terminal/pixels/pixel_picture.h"

namespace {

struct LayoutCase {
    const char* name;
    pc::PixelPane pane;
    int usable_rows;
    pc::PixelPicture want;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PixelLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PixelLayout, LargestCentredFourByThree)
{
    const LayoutCase& c = GetParam();
    const pc::PixelPicture p = pc::fit_pixel_picture(c.pane, c.usable_rows);
    EXPECT_EQ(p, c.want) << "got " << p.left << "," << p.top << " " << p.width << "x" << p.height << " cell "
                         << p.column << "," << p.row << " +" << p.offset_x << "," << p.offset_y << " cells "
                         << p.columns << "x" << p.rows;
}

INSTANTIATE_TEST_SUITE_P(
    Panes, PixelLayout,
    ::testing::Values(
        // Wide: as high as the pane, centred across (1066.7 rounds to 1067).
        LayoutCase{"wide_1280x800", {160, 50, 8, 16}, 50, {106, 0, 1067, 800, 13, 0, 2, 0, 134, 50}},
        // The last row kept free (sixel).
        LayoutCase{"wide_without_last_row", {160, 50, 8, 16}, 49, {117, 0, 1045, 784, 14, 0, 5, 0, 132, 49}},
        // Tall: as wide as the pane, centred down.
        LayoutCase{"tall_800x680", {100, 40, 8, 17}, 40, {0, 40, 800, 600, 0, 2, 0, 6, 100, 36}},
        LayoutCase{"exactly_4_by_3", {80, 30, 8, 16}, 30, {0, 0, 640, 480, 0, 0, 0, 0, 80, 30}},
        LayoutCase{"one_cell", {1, 1, 8, 16}, 1, {0, 5, 8, 6, 0, 0, 0, 5, 1, 1}},
        // No pixels, or a cell of no size: no picture.
        LayoutCase{"no_pixels", {80, 24, 0, 0}, 24, {}},
        LayoutCase{"no_rows", {80, 1, 8, 16}, 0, {}},
        LayoutCase{"absurd_cell", {80, 24, 5000, 16}, 24, {}}));

TEST(PixelBlocks, EveryFramePixelAWholeBlockSideBySide)
{
    // For widths at, above and below the frame's: blocks of floor or ceil
    // of width / 320 pixels, in order, covering the picture.
    for (int width : {320, 321, 640, 1045, 1067, 2560, 3333}) {
        int next = 0;
        const int small = width / 320, large = (width + 319) / 320;
        for (int x = 0; x < 320; x++) {
            const int begin = pc::block_start(x, 320, width), end = pc::block_start(x + 1, 320, width);
            EXPECT_EQ(begin, next) << width << " " << x;
            EXPECT_TRUE(end - begin == small || end - begin == large) << width << " " << x;
            next = end;
        }
        EXPECT_EQ(next, width);
    }
}

TEST(PixelBlocks, RunsOfAFrameRow)
{
    // 640 x 400: blocks of 2 x 2; neighbours of one colour joined, a colour
    // the palette shows black makes no run.
    pc::PictureRuns runs(pc::vga_palette8());
    runs.set_size(640, 400);
    std::vector<unsigned char> frame(pc::frame_bytes, 0);
    frame[10 * 320 + 3] = 4;
    frame[10 * 320 + 4] = 4;
    frame[10 * 320 + 5] = 15;
    frame[10 * 320 + 9] = 250;  // black
    frame[10 * 320 + 319] = 1;
    pc::FrameRows rows;
    rows.set(10);
    runs.read(frame.data(), rows);
    EXPECT_EQ(runs.device_rows_begin(10), 20);
    EXPECT_EQ(runs.device_rows_end(10), 22);
    for (int y : {20, 21}) {
        const std::vector<pc::PixelRun>& r = runs.device_row(y);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].x0, 6);
        EXPECT_EQ(r[0].x1, 10);
        EXPECT_EQ(r[0].colour, 4);
        EXPECT_EQ(r[1].x0, 10);
        EXPECT_EQ(r[1].x1, 12);
        EXPECT_EQ(r[1].colour, 15);
        EXPECT_EQ(r[2].x0, 638);
        EXPECT_EQ(r[2].x1, 640);
    }
    EXPECT_TRUE(runs.device_row(19).empty());
    EXPECT_TRUE(runs.device_row(22).empty());
}

TEST(PixelBlocks, SmallerPictureKeepsTheBrightest)
{
    // 160 x 100: four frame pixels to a device pixel; the brightest shows.
    pc::PictureRuns runs(pc::vga_palette8());
    runs.set_size(160, 100);
    std::vector<unsigned char> frame(pc::frame_bytes, 0);
    frame[20 * 320 + 40] = 1;   // blue
    frame[21 * 320 + 41] = 15;  // white, the same device pixel
    frame[20 * 320 + 41] = 4;   // red
    runs.read(frame.data(), pc::FrameRows().set());
    const std::vector<pc::PixelRun>& r = runs.device_row(10);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x0, 20);
    EXPECT_EQ(r[0].x1, 21);
    EXPECT_EQ(r[0].colour, 15);
}

}  // namespace
