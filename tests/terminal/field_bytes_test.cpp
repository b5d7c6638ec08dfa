// How much the terminal backend sends while flying through a star field:
// the program's own projection and plotter fill the frame, the camera turns
// and flies every frame (so every star moves), and the text of each update
// is counted. At 50 frames a second it must stay well under 1 MB/s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "program/3D.h"
#include "pc/terminal/braille/braille.h"
#include "pc/terminal/braille/cell_screen.h"
#include "pc/core/palette.h"
#include "double/pc_double.h"
#include "double/star_field.h"
#include "program/viewer.h"

namespace {

struct FieldCase {
    const char* name;
    // Stars as a catalogue holds them (units of 1000 world units), uniform
    // in a box.
    float x_low, x_high, half_side;
    pc::ColourDepth depth;
    int columns, rows, cell_width, cell_height;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldBytes : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldBytes, StayWellUnderAMegabyteASecond)
{
    const FieldCase& c = GetParam();
    pc_double::reset();
    const std::vector<bod> stars = pc_double::star_field(2026, c.x_low, c.x_high, c.half_side);
    std::vector<obod> O(2000);

    const pc::PictureLayout layout = pc::fit_picture(c.columns, c.rows, c.cell_width, c.cell_height);
    pc::CellScreen screen(c.depth, pc::vga_palette8());
    screen.set_layout(c.columns, c.rows, layout);
    std::vector<pc::BrailleCell> cells(pc::braille_most_columns * pc::braille_most_rows);
    std::string text;

    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
    const int frames = 250;  // five seconds
    long total = 0, lit_cells = 0;
    std::vector<long> sent;
    for (int frame = 0; frame < frames; frame++) {
        kresli(O.data(), 0, 2000);
        prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
        kresli(O.data(), 2000);
        pc::draw_braille(pc::vmem, pc::vga_palette8(), layout.width, layout.height, cells.data());
        text.clear();
        screen.update(cells.data(), text);
        if (frame > 0) {  // the first frame is the one full drawing
            total += long(text.size());
            sent.push_back(long(text.size()));
        }
        for (int i = 0; i < layout.width * layout.height; i++)
            lit_cells += cells[i].dots != 0;
        // A steady turn of 6 mickeys a frame (one terminal column), a slight
        // tilt, and a fast flight.
        kamera.rotate(-6 * 0.001);
        kamera.look(2 * 0.001);
        kamera.step(200);
        kamera.aktual();
    }
    // The busiest second: 50 frames in a row.
    long busiest = 0, most = 0;
    for (size_t i = 0; i + 50 <= sent.size(); i++) {
        long second = 0;
        for (size_t j = i; j < i + 50; j++)
            second += sent[j];
        busiest = std::max(busiest, second);
    }
    for (long n : sent)
        most = std::max(most, n);
    const double average = double(total) / double(sent.size());
    std::printf("%s (%dx%d cells): %.0f bytes a frame on average, %ld at most; %.0f kB/s at 50 "
                "frames/s, %.0f kB in the busiest second; %.0f lit cells a frame\n",
                c.name, layout.width, layout.height, average, most, average * 50 / 1000,
                double(busiest) / 1000, double(lit_cells) / frames);
    EXPECT_GT(lit_cells, 0);
    EXPECT_LT(average * 50, 500000.0);  // well under 1 MB/s
    EXPECT_LT(busiest, 1000000L);       // and under it in every second
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldBytes,
    ::testing::Values(
        // Stars all around the camera, as in a random catalogue.
        FieldCase{"all_around_direct", -100, 100, 100, pc::ColourDepth::direct, 170, 60, 16, 32},
        FieldCase{"all_around_xterm256", -100, 100, 100, pc::ColourDepth::xterm256, 170, 60, 16, 32},
        // Every star ahead, in a box the view mostly covers: far more on
        // the screen at once.
        FieldCase{"ahead_direct", 1, 150, 30, pc::ColourDepth::direct, 170, 60, 16, 32},
        FieldCase{"ahead_xterm256", 1, 150, 30, pc::ColourDepth::xterm256, 170, 60, 16, 32},
        FieldCase{"ahead_direct_full_size", 1, 150, 30, pc::ColourDepth::direct, 160, 50, 10, 24}));

}  // namespace
