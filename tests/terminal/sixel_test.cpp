// The sixel picture, read back by a sixel decoder: the exact pixels of the
// frame at the blocks chosen, the colour registers it sets, where it sits,
// what a changed frame sends and that an unchanged one sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pc/core/palette.h"
#include "pc/terminal/pixels/sixel.h"
#include "terminal/flight_frames.h"
#include "terminal/sixel_decoder.h"

using namespace picture_test;

namespace {

struct PaneCase {
    const char* name;
    int columns, rows, cell_width, cell_height;
    Rect picture;  // where the picture must be: 4:3, as large as the rows but the last allow, centred
};

void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.name; }

// Every pixel of the pane as expected; the first few that differ in why.
bool pane_shows(const SixelTerminal& t, const unsigned char* frame, const Rect& r, std::string& why)
{
    return every_pixel_as_expected(
        t.screen.width, t.screen.height,
        [&](int x, int y) { return through_sixel(expected_colour(frame, pc::vga_palette8(), r, x, y)); },
        [&](int x, int y) { return t.screen.at(x, y); }, why);
}

class SixelPanes : public ::testing::TestWithParam<PaneCase> {};

TEST_P(SixelPanes, ShowTheKnownFrameExactly)
{
    const PaneCase& c = GetParam();
    const std::vector<unsigned char> frame = known_frame();
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_pane(pc::PixelPane{c.columns, c.rows, c.cell_width, c.cell_height});
    const pc::PixelPicture& p = sixel.picture();
    EXPECT_EQ(p.left, c.picture.left);
    EXPECT_EQ(p.top, c.picture.top);
    EXPECT_EQ(p.width, c.picture.width);
    EXPECT_EQ(p.height, c.picture.height);

    std::string text;
    sixel.update(frame.data(), pc::FrameRows(), text);
    SixelTerminal t(c.columns, c.rows, c.cell_width, c.cell_height);
    std::string why;
    ASSERT_TRUE(t.run(text, why)) << why;
    EXPECT_EQ(t.screen.clears, 1);
    ASSERT_EQ(t.images.size(), 1u);
    // The image starts at the cell of the picture's first pixel.
    EXPECT_EQ(t.images[0].left, c.picture.left / c.cell_width * c.cell_width);
    EXPECT_EQ(t.images[0].top, c.picture.top / c.cell_height * c.cell_height);
    EXPECT_TRUE(pane_shows(t, frame.data(), c.picture, why)) << why;

    // The registers: black, and exactly the other colours the frame shows,
    // each once, as percentages of the palette's colours.
    std::set<std::vector<int>> want, set;
    want.insert({0, 0, 0});
    for (unsigned char v : frame) {
        const pc::Rgb& rgb = pc::vga_palette8()[v];
        want.insert({sixel_percent(rgb.r), sixel_percent(rgb.g), sixel_percent(rgb.b)});
    }
    for (const auto& [number, percent] : t.images[0].registers)
        set.insert(percent);
    EXPECT_EQ(set, want);
    EXPECT_EQ(t.images[0].registers.size(), want.size());

    // The same frame again: nothing at all.
    text.clear();
    sixel.update(frame.data(), pc::changed_rows(frame.data(), frame.data()), text);
    EXPECT_EQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Panes, SixelPanes,
    ::testing::Values(
        // 1280 x 800: the picture 1045 x 784 (the last row kept free).
        PaneCase{"pane_1280x800", 160, 50, 8, 16, {117, 0, 1045, 784}},
        // 800 x 680: as wide as the pane, 600 high, centred in 663 rows.
        PaneCase{"pane_800x680", 100, 40, 8, 17, {0, 31, 800, 600}},
        // Cells of 9 x 19: the picture starts within a cell.
        PaneCase{"odd_cells_9x19", 83, 23, 9, 19, {95, 0, 557, 418}},
        // 640 x 480 + a row: blocks 2 wide and 2 or 3 high.
        PaneCase{"pane_640x496", 80, 31, 8, 16, {0, 0, 640, 480}},
        // 1600 x 1200 + a row: every block 5 x 6 (4:3 with square pixels).
        PaneCase{"blocks_5x6", 200, 76, 8, 16, {0, 0, 1600, 1200}}));

TEST(Sixel, ChangedRowsSendOnlyTheirCellRows)
{
    // 1280 x 800: frame row 77 covers picture rows 301.84.. -> 302 to 305,
    // in cell row 18 (288..303) and 19 (304..319).
    std::vector<unsigned char> frame = known_frame();
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_pane(pc::PixelPane{160, 50, 8, 16});
    SixelTerminal t(160, 50, 8, 16);
    std::string text, why;
    sixel.update(frame.data(), pc::FrameRows(), text);
    ASSERT_TRUE(t.run(text, why)) << why;

    std::vector<unsigned char> next = frame;
    next[77 * 320 + 5] = 12;
    next[77 * 320 + 300] = 13;
    text.clear();
    sixel.update(next.data(), pc::changed_rows(frame.data(), next.data()), text);
    ASSERT_TRUE(t.run(text, why)) << why;
    ASSERT_EQ(t.images.size(), 2u);
    const SixelImage& strip = t.images[1];
    EXPECT_EQ(strip.top, 18 * 16);
    EXPECT_EQ(strip.height, 32);
    EXPECT_EQ(t.screen.clears, 1);  // no clear: drawn over the old picture
    EXPECT_TRUE(pane_shows(t, next.data(), Rect{117, 0, 1045, 784}, why)) << why;
    // Only the colours of those rows are set (and black).
    EXPECT_EQ(strip.registers.size(), 3u);
}

TEST(Sixel, FlightDrawsEveryFrameExactly)
{
    // A flight of the program's own frames, each update carried out on the
    // picture the last ones left: the screen always shows the frame.
    const auto frames = flight_frames(40);
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_pane(pc::PixelPane{160, 50, 8, 16});
    SixelTerminal t(160, 50, 8, 16);
    std::string why;
    long bytes = 0, most = 0;
    std::vector<unsigned char> shown(pc::frame_bytes, 0);
    for (size_t n = 0; n < frames.size(); n++) {
        std::string text;
        sixel.update(frames[n].data(), pc::changed_rows(shown.data(), frames[n].data()), text);
        shown = frames[n];
        ASSERT_TRUE(t.run(text, why)) << "frame " << n << ": " << why;
        ASSERT_TRUE(pane_shows(t, frames[n].data(), Rect{117, 0, 1045, 784}, why)) << "frame " << n << ": " << why;
        if (n > 0) {
            bytes += long(text.size());
            most = std::max(most, long(text.size()));
        }
    }
    std::printf("sixel, 1280 x 800 pane: %ld bytes a frame on average, %ld at most\n",
                bytes / long(frames.size() - 1), most);
}

TEST(Sixel, FewRegistersGiveTheNearestColours)
{
    // A terminal with 4 registers: black and three colours; the frame's
    // other colours show as the nearest of those three.
    std::vector<unsigned char> frame(pc::frame_bytes, 0);
    const int colours[] = {15, 4, 2, 7, 12, 3};  // white, red, green, gray, light red, cyan
    for (int i = 0; i < 6; i++)
        frame[size_t(100 * 320 + 50 + 20 * i)] = uint8_t(colours[i]);
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_registers(4);
    sixel.set_pane(pc::PixelPane{80, 31, 8, 16});  // blocks 2 wide, frame row 100 from 240
    std::string text, why;
    sixel.update(frame.data(), pc::FrameRows(), text);
    SixelTerminal t(80, 31, 8, 16);
    ASSERT_TRUE(t.run(text, why)) << why;
    ASSERT_EQ(t.images.size(), 1u);
    EXPECT_EQ(t.images[0].registers.size(), 4u);
    // The first three met (white, red, green) keep their colours; gray
    // shows white, light red red, cyan green (the nearest of the three).
    const int shown_as[] = {15, 4, 2, 15, 4, 2};
    for (int i = 0; i < 6; i++) {
        const uint32_t want = through_sixel(rgb(pc::vga_palette8()[shown_as[i]]));
        EXPECT_EQ(t.screen.at(2 * (50 + 20 * i), 240), want) << "colour " << colours[i];
    }
}

TEST(Sixel, PaneWithoutPixelsSendsNothing)
{
    const std::vector<unsigned char> frame = known_frame();
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_pane(pc::PixelPane{80, 24, 0, 0});
    std::string text;
    sixel.update(frame.data(), pc::FrameRows().set(), text);
    EXPECT_EQ(text, "");
}

TEST(Sixel, SmallerThanTheFrameEveryStarShows)
{
    // 240 x 144 pixels for 320 x 200: blocks meet, and every lit pixel still
    // shows at its block, or a brighter colour does.
    const std::vector<unsigned char> frame = known_frame();
    pc::SixelPicture sixel(pc::vga_palette8());
    sixel.set_pane(pc::PixelPane{30, 10, 8, 16});
    const pc::PixelPicture& p = sixel.picture();
    ASSERT_LT(p.width, 320);
    std::string text, why;
    sixel.update(frame.data(), pc::FrameRows(), text);
    SixelTerminal t(30, 10, 8, 16);
    ASSERT_TRUE(t.run(text, why)) << why;
    auto brightness = [](uint32_t c) { return 299 * (c >> 16) + 587 * ((c >> 8) & 255) + 114 * (c & 255); };
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t c = through_sixel(rgb(pc::vga_palette8()[frame[size_t(y * 320 + x)]]));
            if (c == 0)
                continue;
            // Its block: from ceil(x * w / 320) when that block is not
            // empty, else the one pixel at floor(x * w / 320).
            auto start = [](int i, int n, int size) {
                const long a = (long(i) * size + n - 1) / n, b = (long(i + 1) * size + n - 1) / n;
                return int(b > a ? a : long(i) * size / n);
            };
            const int px = p.left + start(x, 320, p.width), py = p.top + start(y, 200, p.height);
            EXPECT_GE(brightness(t.screen.at(px, py)), brightness(c)) << "frame pixel " << x << ", " << y;
        }
}

}  // namespace
