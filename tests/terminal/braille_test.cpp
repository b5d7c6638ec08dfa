// The Braille picture: where it sits in the terminal, and the downscaler that
// must keep every lit pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pc/terminal/braille/braille.h"
#include "pc/core/palette.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;

struct LayoutCase {
    const char* name;
    int columns, rows, cell_width, cell_height;
    pc::PictureLayout expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FitPicture : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FitPicture, IsTheLargestCentredFourToThreePicture)
{
    const LayoutCase& c = GetParam();
    const pc::PictureLayout p = pc::fit_picture(c.columns, c.rows, c.cell_width, c.cell_height);
    EXPECT_EQ(p.left, c.expected.left);
    EXPECT_EQ(p.top, c.expected.top);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FitPicture,
    ::testing::Values(
        // Cells of 1:2 (tmux's default report, and the assumption when the
        // terminal tells nothing): 4:3 is 133 x 50 cells, not 160 x 50.
        LayoutCase{"tmux_170x60", 170, 60, 16, 32, {18, 5, 133, 50}},
        LayoutCase{"unknown_cells_160x50", 160, 50, 0, 0, {13, 0, 133, 50}},
        // Cells of 1:2.4 give the full 160 x 50, one dot per pixel.
        LayoutCase{"tall_cells_full_size", 170, 60, 10, 24, {5, 5, 160, 50}},
        LayoutCase{"large_terminal", 300, 100, 9, 18, {83, 25, 133, 50}},
        LayoutCase{"classic_80x24", 80, 24, 0, 0, {8, 0, 64, 24}},
        LayoutCase{"narrow_is_width_limited", 40, 40, 0, 0, {0, 12, 40, 15}},
        LayoutCase{"one_cell", 1, 1, 0, 0, {0, 0, 1, 1}},
        LayoutCase{"one_row", 200, 1, 0, 0, {98, 0, 3, 1}},
        // Shapes no text cell has are taken as unknown (1:2).
        LayoutCase{"wide_cells_ignored", 170, 60, 32, 16, {18, 5, 133, 50}},
        LayoutCase{"only_width_known_ignored", 170, 60, 16, 0, {18, 5, 133, 50}}));

// A frame with the given pixels set to colour.
std::vector<unsigned char> frame_with(const std::vector<std::pair<int, int>>& pixels, unsigned char colour)
{
    std::vector<unsigned char> f(W * H, 0);
    for (auto [x, y] : pixels)
        f[y * W + x] = colour;
    return f;
}

std::vector<pc::BrailleCell> draw(const std::vector<unsigned char>& f, int width, int height)
{
    std::vector<pc::BrailleCell> cells(width * height);
    pc::draw_braille(f.data(), pc::vga_palette8(), width, height, cells.data());
    return cells;
}

// The dot a pixel must land in: dots partition the frame evenly.
std::pair<int, int> dot_of(int x, int y, int width, int height)
{
    return {x * 2 * width / W, y * 4 * height / H};
}

bool dot_lit(const std::vector<pc::BrailleCell>& cells, int width, int dx, int dy)
{
    return cells[(dy / 4) * width + dx / 2].dots & pc::braille_bit(dx, dy);
}

struct Size {
    int width, height;
};

class Downscale : public ::testing::TestWithParam<Size> {};

TEST_P(Downscale, EveryIsolatedPixelShowsAsExactlyOneDot)
{
    const auto [width, height] = GetParam();
    const std::vector<std::pair<int, int>> spots = {
        {0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 100}, {1, 1}, {318, 198}, {77, 151}};
    for (auto [x, y] : spots) {
        const auto cells = draw(frame_with({{x, y}}, 15), width, height);
        int lit = 0;
        for (const auto& c : cells)
            lit += __builtin_popcount(c.dots);
        EXPECT_EQ(lit, 1) << "pixel " << x << "," << y;
        const auto [dx, dy] = dot_of(x, y, width, height);
        EXPECT_TRUE(dot_lit(cells, width, dx, dy)) << "pixel " << x << "," << y;
        EXPECT_EQ(cells[(dy / 4) * width + dx / 2].colour, 15);
    }
}

TEST_P(Downscale, ASparseFieldLightsExactlyTheDotsOfItsPixels)
{
    const auto [width, height] = GetParam();
    std::mt19937 random(width * 1000 + height);
    std::vector<std::pair<int, int>> pixels;
    std::set<std::pair<int, int>> dots;
    for (int i = 0; i < 300; i++) {
        const int x = int(random() % W), y = int(random() % H);
        pixels.push_back({x, y});
        dots.insert(dot_of(x, y, width, height));
    }
    const auto cells = draw(frame_with(pixels, 40), width, height);
    int lit = 0;
    for (int dy = 0; dy < 4 * height; dy++)
        for (int dx = 0; dx < 2 * width; dx++) {
            const bool expected = dots.count({dx, dy}) > 0;
            EXPECT_EQ(dot_lit(cells, width, dx, dy), expected) << "dot " << dx << "," << dy;
            lit += expected;
        }
    EXPECT_GT(lit, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Downscale,
                         ::testing::Values(Size{160, 50}, Size{133, 50}, Size{64, 24}, Size{40, 15},
                                           Size{7, 3}, Size{1, 1}, Size{159, 49}));

TEST(Braille, AtFullSizeEachPixelOfACellIsItsOwnDot)
{
    // The eight pixels of the cell at column 10, row 5 (pixels 20..21, 20..23).
    const uint8_t expected[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    for (int dy = 0; dy < 4; dy++)
        for (int dx = 0; dx < 2; dx++) {
            const auto cells = draw(frame_with({{20 + dx, 20 + dy}}, 15), 160, 50);
            EXPECT_EQ(cells[5 * 160 + 10].dots, expected[dy][dx]) << dx << "," << dy;
        }
    const auto all = draw(frame_with({{20, 20}, {21, 20}, {20, 21}, {21, 21}, {20, 22}, {21, 22},
                                      {20, 23}, {21, 23}},
                                     15),
                          160, 50);
    EXPECT_EQ(all[5 * 160 + 10].dots, 0xFF);
}

struct ColourCase {
    const char* name;
    std::vector<unsigned char> colours;  // put on pixels (0,0), (1,0), (0,1), ... of one cell
    int width, height;                   // picture size
    int dots;                            // how many dots are lit
    int expected;                        // the cell's colour
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class CellColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CellColour, IsTheBrightestLitPixel)
{
    const ColourCase& c = GetParam();
    std::vector<unsigned char> f(W * H, 0);
    // Pixels in a 2 x 4 block at the top left: one cell at full size, one dot
    // when scaled down far enough.
    for (size_t i = 0; i < c.colours.size(); i++)
        f[(i / 2) * W + i % 2] = c.colours[i];
    const auto cells = draw(f, c.width, c.height);
    EXPECT_EQ(__builtin_popcount(cells[0].dots), c.dots);
    EXPECT_EQ(cells[0].colour, c.expected);
}

// VGA colours: 1 dark blue, 4 dark red, 9 light blue, 14 yellow, 15 white,
// 16 black (the grey ramp's first step), 31 white of the grey ramp.
INSTANTIATE_TEST_SUITE_P(
    Pixels, CellColour,
    ::testing::Values(ColourCase{"white_after_blue", {1, 15}, 160, 50, 2, 15},
                      ColourCase{"white_before_blue", {15, 1}, 160, 50, 2, 15},
                      ColourCase{"yellow_over_reds", {4, 4, 14, 4}, 160, 50, 4, 14},
                      ColourCase{"brightest_also_in_one_dot", {1, 9, 4, 1}, 1, 1, 1, 9},
                      ColourCase{"first_of_equal_whites", {31, 15}, 160, 50, 2, 31},
                      ColourCase{"black_index_is_not_lit", {16, 0, 0, 16}, 160, 50, 0, 0},
                      ColourCase{"black_index_beside_a_star", {16, 2}, 160, 50, 1, 2}));

// On a terminal without Braille a cell is one ASCII dot, high, low or both,
// by where its lit dots are.
TEST(Braille, InAsciiACellIsADotHighLowOrBoth)
{
    struct Dots {
        uint8_t dots;
        char glyph;
    };
    const Dots cases[] = {{0x00, ' '},
                          {pc::braille_bit(0, 0), '\''},
                          {pc::braille_bit(1, 1), '\''},
                          {pc::braille_bit(0, 2), '.'},
                          {pc::braille_bit(1, 3), '.'},
                          {uint8_t(pc::braille_bit(1, 0) | pc::braille_bit(0, 3)), ':'},
                          {0xFF, ':'}};
    for (const Dots& c : cases)
        EXPECT_EQ(pc::ascii_dots(c.dots), c.glyph) << int(c.dots);
}

}  // namespace
