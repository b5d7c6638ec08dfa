// The point plotter and the mode switches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "double/pc_double.h"
#include "program/viewer.h"

namespace {

// NaN compares false with every bound, so a check that rejects points outside the range lets it
// through; only one that accepts points inside drops it. Converting NaN or infinity to an integer
// is undefined, so the check has to come first.
constexpr float nan_ = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_ = std::numeric_limits<float>::infinity();

// Counts non-zero pixels only, so a point drawn in colour 0 is not seen here.
int lit_pixels()
{
    int n = 0;
    for (int i = 0; i < 64000; i++)
        n += pc::vmem[i] != 0;
    return n;
}

// column, row and colour are compared only when drawn is true; the other cases leave them at 0.
struct PlotCase {
    obod point;
    bool drawn;
    int column, row, colour;
};

class Plotter : public ::testing::TestWithParam<PlotCase> {};

TEST_P(Plotter, DrawsOnePixelInTheColourOfItsDepthOrNothing)
{
    const PlotCase& c = GetParam();
    pc_double::reset();
    std::memset(pc::vmem, 0x77, 64000);  // a frame of colour 0x77, to see colour 0 written too
    kresli(&c.point, 1);
    int changed = 0, where = -1;
    for (int i = 0; i < 64000; i++)
        if (pc::vmem[i] != 0x77) {
            changed++;
            where = i;
        }
    if (!c.drawn) {
        EXPECT_EQ(changed, 0);
        return;
    }
    ASSERT_EQ(changed, c.colour == 0x77 ? 0 : 1);
    EXPECT_EQ(where, c.column + 320 * c.row);
    EXPECT_EQ(pc::vmem[c.column + 320 * c.row], c.colour);
}

// The points are already projected: column is 160 + x and row is 100 - y, both cut to whole
// numbers, and z sets only the colour. So x = -159.5 gives 0.5, column 0, and is dropped, while y
// = -99.99 gives 199.99, row 199. The colour is z * 0.001, cut and taken modulo 256: 257500 gives
// 257, then 1. A z of -500 or less is not drawn.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Plotter,
    ::testing::Values(
        PlotCase{{0, 0, 1000}, true, 160, 100, 1},
        PlotCase{{-159.0f, 0, 1000}, true, 1, 100, 1},      // column 1
        PlotCase{{-159.5f, 0, 1000}, false, 0, 0, 0},       // column 0 is never drawn
        PlotCase{{159.99f, 0, 1000}, true, 319, 100, 1},    // column 319
        PlotCase{{160.0f, 0, 1000}, false, 0, 0, 0},        // column 320
        PlotCase{{0, 99.0f, 1000}, true, 160, 1, 1},        // row 1
        PlotCase{{0, 99.5f, 1000}, false, 0, 0, 0},         // row 0
        PlotCase{{0, -99.99f, 1000}, true, 160, 199, 1},    // row 199
        PlotCase{{0, -100.0f, 1000}, false, 0, 0, 0},       // row 200
        PlotCase{{0, 0, -500.0f}, false, 0, 0, 0},          // at the depth limit
        PlotCase{{0, 0, -499.99f}, true, 160, 100, 0},      // just before it: colour 0
        PlotCase{{0, 0, 999.9f}, true, 160, 100, 0},
        PlotCase{{0, 0, 255999.0f}, true, 160, 100, 255},
        PlotCase{{0, 0, 256000.0f}, true, 160, 100, 0},
        PlotCase{{0, 0, 257500.0f}, true, 160, 100, 1},
        PlotCase{{0, 0, 3.0e38f}, true, 160, 100, int(std::fmod(std::trunc(3.0e38f * 0.001), 256.0))},
        PlotCase{{65536 + 64, 0, 1000}, false, 0, 0, 0},    // far off, whatever its low 16 bits
        PlotCase{{-65536 * 4 + 10, 0, 1000}, false, 0, 0, 0},
        PlotCase{{1e30f, -1e30f, 1000}, false, 0, 0, 0},
        PlotCase{{nan_, 0, 1000}, false, 0, 0, 0},
        PlotCase{{0, nan_, 1000}, false, 0, 0, 0},
        PlotCase{{inf_, 0, 1000}, false, 0, 0, 0},
        PlotCase{{0, 0, nan_}, false, 0, 0, 0},
        PlotCase{{0, 0, inf_}, false, 0, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Plotter, SingleColourWritesTheLowEightBits)
{
    const obod p = {0, 0, 5000};
    struct {
        int b, expected;
    } cases[] = {{0, 0}, {256, 0}, {-1, 255}, {0x1FF, 255}, {42, 42}};
    for (const auto& c : cases) {
        pc_double::reset();
        // Starts at 99 so that the cases expecting 0 prove a write took place.
        pc::vmem[160 + 320 * 100] = 99;
        // With three arguments the middle one is the colour and replaces the one taken from depth;
        // the count comes last.
        kresli(&p, c.b, 1);
        EXPECT_EQ(pc::vmem[160 + 320 * 100], c.expected) << c.b;
    }
}

TEST(Plotter, NoCountDrawsNothing)
{
    const obod p = {0, 0, 5000};
    pc_double::reset();
    // Both overloads get each count. The point is on screen and its colours, 5 and 9, are
    // non-zero, so any drawing would be counted.
    for (int poc : {0, -1, -2000}) {
        kresli(&p, poc);
        kresli(&p, 9, poc);
    }
    EXPECT_EQ(lit_pixels(), 0);
}

TEST(Plotter, TheLaterPointOnAPixelWins)
{
    // Both land on column 170, row 94 (100 - 5.7 and 100 - 5.1 are both cut to 94), with colours 3
    // and 7. The nearer point comes first and is still overwritten: table order decides, not
    // depth.
    const obod points[2] = {{10.2f, 5.7f, 3000}, {10.9f, 5.1f, 7000}};
    pc_double::reset();
    kresli(points, 2);
    EXPECT_EQ(pc::vmem[170 + 320 * 94], 7);
    EXPECT_EQ(lit_pixels(), 1);
}

TEST(Plotter, ErasingWithTheDrawnTableLeavesAnEmptyFrame)
{
    // A field of points everywhere, some off the screen, some behind.
    std::vector<obod> O;
    // x runs from -200.5 to 198.5, y from -130.25 to 128.75, and z starts at -600, so the first
    // point lies beyond the depth limit.
    for (int i = 0; i < 2000; i++)
        O.push_back({float((i * 37) % 400) - 200.5f, float((i * 53) % 260) - 130.25f, float(i * 997 % 300000) - 600});
    pc_double::reset();
    kresli(O.data(), 2000);
    // Without this check the empty frame below would also pass if nothing had been drawn.
    EXPECT_GT(lit_pixels(), 500);
    // Erasing draws the same table in colour 0. It clears every pixel only because the table is
    // unchanged since it was drawn and the colour has no effect on which points are placed where.
    kresli(O.data(), 0, 2000);
    EXPECT_EQ(lit_pixels(), 0);
}

TEST(ModeSwitch, CallsTheVideoBiosWithModes13hAnd3)
{
    pc_double::reset();
    init_vga();
    close_vga();
    const auto& calls = pc_double::state().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].number, 0x10);
    // The high byte 0 of ax selects the BIOS set-mode function and the low byte is the mode: 13h
    // is 320 x 200 in 256 colours, 3 is text.
    EXPECT_EQ(calls[0].in.x.ax, 0x0013);
    EXPECT_EQ(calls[1].number, 0x10);
    EXPECT_EQ(calls[1].in.x.ax, 0x0003);
}

}  // namespace
