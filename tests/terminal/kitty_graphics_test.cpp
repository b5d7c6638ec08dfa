// The kitty graphics picture, read back by a kitty graphics decoder (zlib
// inflating the data): the exact pixels of the frame at the blocks chosen,
// the placement, one image the whole flight, edits of only the rows that
// changed, nothing for an unchanged frame, and the image gone on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/core/palette.h"
#include "pc/terminal/pixels/kitty_graphics.h"
#include "terminal/flight_frames.h"
#include "terminal/kitty_decoder.h"

using namespace picture_test;

namespace {

struct PaneCase {
    const char* name;
    int columns, rows, cell_width, cell_height;
    Rect picture;  // where the picture must be: 4:3, as large as the pane allows, centred
};

void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.name; }

bool pane_shows(const KittyTerminal& t, const unsigned char* frame, const Rect& r, std::string& why)
{
    return every_pixel_as_expected(
        t.screen.width, t.screen.height,
        [&](int x, int y) { return expected_colour(frame, pc::vga_palette8(), r, x, y); },
        [&](int x, int y) { return t.at(x, y); }, why);
}

class KittyPanes : public ::testing::TestWithParam<PaneCase> {};

TEST_P(KittyPanes, ShowTheKnownFrameExactly)
{
    const PaneCase& c = GetParam();
    const std::vector<unsigned char> frame = known_frame();
    pc::KittyPicture kitty(pc::vga_palette8());
    kitty.set_pane(pc::PixelPane{c.columns, c.rows, c.cell_width, c.cell_height});
    std::string text;
    kitty.update(frame.data(), pc::FrameRows(), text);
    KittyTerminal t(c.columns, c.rows, c.cell_width, c.cell_height);
    std::string why;
    ASSERT_TRUE(t.run(text, why)) << why;
    EXPECT_EQ(t.screen.clears, 1);
    // One image of the picture's own size, placed at its first pixel.
    ASSERT_EQ(t.images.size(), 1u);
    ASSERT_EQ(t.placements.size(), 1u);
    const KittyImage& image = t.images.begin()->second;
    const KittyPlacement& place = t.placements.begin()->second;
    EXPECT_EQ(image.width, c.picture.width);
    EXPECT_EQ(image.height, c.picture.height);
    EXPECT_EQ(place.left, c.picture.left);
    EXPECT_EQ(place.top, c.picture.top);
    EXPECT_EQ(t.images.begin()->first, pc::kitty_image_id);
    EXPECT_TRUE(pane_shows(t, frame.data(), c.picture, why)) << why;

    text.clear();
    kitty.update(frame.data(), pc::changed_rows(frame.data(), frame.data()), text);
    EXPECT_EQ(text, "");

    // The way out: no image left, the black of the cleared screen.
    ASSERT_TRUE(t.run(pc::KittyPicture::remove_text(), why)) << why;
    EXPECT_TRUE(t.images.empty());
    EXPECT_TRUE(t.placements.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Panes, KittyPanes,
    ::testing::Values(
        // 1280 x 800: 1067 x 800, from pixel 106 (cell 13, 2 pixels in).
        PaneCase{"pane_1280x800", 160, 50, 8, 16, {106, 0, 1067, 800}},
        PaneCase{"pane_800x680", 100, 40, 8, 17, {0, 40, 800, 600}},
        PaneCase{"odd_cells_9x19", 83, 23, 9, 19, {82, 0, 583, 437}},
        PaneCase{"pane_640x480", 80, 30, 8, 16, {0, 0, 640, 480}},
        // Every block 5 x 6 (4:3 with square pixels).
        PaneCase{"blocks_5x6", 200, 75, 8, 16, {0, 0, 1600, 1200}}));

struct EditCase {
    const char* name;
    std::vector<int> rows;  // frame rows changed
    std::vector<std::pair<int, int>> edits;  // (y, v) of each edit sent
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class KittyEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(KittyEdits, ReplaceOnlyTheRowsThatChanged)
{
    // 1280 x 800: frame row y is picture rows 4y .. 4y + 3.
    const EditCase& c = GetParam();
    std::vector<unsigned char> frame = known_frame();
    pc::KittyPicture kitty(pc::vga_palette8());
    kitty.set_pane(pc::PixelPane{160, 50, 8, 16});
    KittyTerminal t(160, 50, 8, 16);
    std::string text, why;
    kitty.update(frame.data(), pc::FrameRows(), text);
    ASSERT_TRUE(t.run(text, why)) << why;

    std::vector<unsigned char> next = frame;
    for (int y : c.rows)
        next[size_t(y * 320 + (y * 7) % 320)] = uint8_t(1 + y % 15);
    text.clear();
    const size_t before = t.commands.size();
    kitty.update(next.data(), pc::changed_rows(frame.data(), next.data()), text);
    ASSERT_TRUE(t.run(text, why)) << why;
    std::vector<std::pair<int, int>> edits;
    for (size_t i = before; i < t.commands.size(); i++) {
        EXPECT_EQ(t.commands[i].at("a"), "f");
        edits.push_back({std::stoi(t.commands[i].at("y")), std::stoi(t.commands[i].at("v"))});
    }
    EXPECT_EQ(edits, c.edits);
    EXPECT_EQ(t.images.size(), 1u);
    EXPECT_EQ(t.placements.size(), 1u);
    EXPECT_EQ(t.screen.clears, 1);
    EXPECT_TRUE(pane_shows(t, next.data(), Rect{106, 0, 1067, 800}, why)) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, KittyEdits,
    ::testing::Values(EditCase{"one_row", {77}, {{308, 4}}},
                      EditCase{"neighbours_in_one_edit", {77, 78}, {{308, 8}}},
                      EditCase{"near_rows_joined", {77, 82}, {{308, 24}}},
                      EditCase{"far_rows_apart", {10, 150}, {{40, 4}, {600, 4}}},
                      EditCase{"first_and_last", {0, 199}, {{0, 4}, {796, 4}}}));

struct FlightCase {
    const char* name;
    PaneCase pane;
    float turn_per_frame;  // radians
};

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.name; }

class KittyFlights : public ::testing::TestWithParam<FlightCase> {};

// Turning moves every star, so an edit covers most rows: more than one
// chunk's worth, which must come as edits of one chunk each (the decoder
// refuses any other).
TEST_P(KittyFlights, KeepOneImageShowingEveryFrame)
{
    const FlightCase& c = GetParam();
    const auto frames = flight_frames(40, c.turn_per_frame);
    pc::KittyPicture kitty(pc::vga_palette8());
    const PaneCase& p = c.pane;
    kitty.set_pane(pc::PixelPane{p.columns, p.rows, p.cell_width, p.cell_height});
    KittyTerminal t(p.columns, p.rows, p.cell_width, p.cell_height);
    std::string why;
    long bytes = 0, most = 0;
    size_t edits = 0;
    std::vector<unsigned char> shown(pc::frame_bytes, 0);
    for (size_t n = 0; n < frames.size(); n++) {
        std::string text;
        kitty.update(frames[n].data(), pc::changed_rows(shown.data(), frames[n].data()), text);
        shown = frames[n];
        const size_t before = t.commands.size();
        ASSERT_TRUE(t.run(text, why)) << "frame " << n << ": " << why;
        ASSERT_EQ(t.images.size(), 1u);
        ASSERT_EQ(t.placements.size(), 1u);
        ASSERT_TRUE(pane_shows(t, frames[n].data(), p.picture, why)) << "frame " << n << ": " << why;
        if (n > 0) {
            bytes += long(text.size());
            most = std::max(most, long(text.size()));
            edits += t.commands.size() - before;
        }
    }
    // Some frame needed more than one chunk's worth of edits.
    EXPECT_GT(most, pc::kitty_chunk);
    std::printf("kitty, %d x %d picture: %ld bytes a frame on average, %ld at most, %.1f edits a frame\n",
                p.picture.width, p.picture.height, bytes / long(frames.size() - 1), most,
                double(edits) / double(frames.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Flights, KittyFlights,
    ::testing::Values(FlightCase{"pane_1280x800", {"", 160, 50, 8, 16, {106, 0, 1067, 800}}, 0.006f},
                      FlightCase{"blocks_5x6_turning_fast", {"", 200, 75, 8, 16, {0, 0, 1600, 1200}}, 0.03f}));

// The worst a frame can be: every pixel another colour than its
// neighbours, so that a row of the picture is 320 runs. Its edit still
// comes as edits of one chunk each, and shows exactly.
TEST(KittyGraphics, AFrameOfNoiseIsEditedInOneChunkEach)
{
    std::vector<unsigned char> frame = known_frame();
    pc::KittyPicture kitty(pc::vga_palette8());
    kitty.set_pane(pc::PixelPane{200, 75, 8, 16});
    KittyTerminal t(200, 75, 8, 16);
    std::string text, why;
    kitty.update(frame.data(), pc::FrameRows(), text);
    ASSERT_TRUE(t.run(text, why)) << why;
    std::vector<unsigned char> noise(frame.size());
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t(1 + (i * 2654435761u >> 7) % 255);
    text.clear();
    kitty.update(noise.data(), pc::changed_rows(frame.data(), noise.data()), text);
    ASSERT_TRUE(t.run(text, why)) << why;
    EXPECT_TRUE(pane_shows(t, noise.data(), Rect{0, 0, 1600, 1200}, why)) << why;
}

TEST(KittyGraphics, NewPaneSendsTheImageWholeInPlaceOfTheOld)
{
    const std::vector<unsigned char> frame = known_frame();
    pc::KittyPicture kitty(pc::vga_palette8());
    kitty.set_pane(pc::PixelPane{160, 50, 8, 16});
    KittyTerminal t(160, 50, 8, 16);
    std::string text, why;
    kitty.update(frame.data(), pc::FrameRows(), text);
    ASSERT_TRUE(t.run(text, why)) << why;
    // The same terminal, now 100 x 40 cells: one image, the new size.
    KittyTerminal smaller(100, 40, 8, 16);
    smaller.images = t.images;
    smaller.placements = t.placements;
    kitty.set_pane(pc::PixelPane{100, 40, 8, 16});
    text.clear();
    kitty.update(frame.data(), pc::FrameRows(), text);
    ASSERT_TRUE(smaller.run(text, why)) << why;
    ASSERT_EQ(smaller.images.size(), 1u);
    ASSERT_EQ(smaller.placements.size(), 1u);
    // 800 x 640: 800 x 600, 20 rows down.
    EXPECT_TRUE(pane_shows(smaller, frame.data(), Rect{0, 20, 800, 600}, why)) << why;
}

}  // namespace
