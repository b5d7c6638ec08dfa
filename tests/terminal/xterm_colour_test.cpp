// The nearest of xterm's 256 colours, for terminals without 24-bit colour.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/palette.h"
#include "pc/terminal/xterm_colour.h"

namespace {

struct ColourCase {
    const char* name;
    pc::Rgb colour;
    int expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class NearestXtermColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(NearestXtermColour, IsTheClosestOfTheCubeAndTheGreys)
{
    EXPECT_EQ(pc::nearest_xterm_colour(GetParam().colour), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, NearestXtermColour,
    ::testing::Values(ColourCase{"black", {0, 0, 0}, 16}, ColourCase{"white", {255, 255, 255}, 231},
                      ColourCase{"cube_colour_itself", {95, 135, 215}, 16 + 36 * 1 + 6 * 2 + 4},
                      ColourCase{"vga_red", {170, 0, 0}, 124},
                      ColourCase{"vga_dark_grey_is_a_grey", {85, 85, 85}, 240},
                      ColourCase{"grey_ramp_itself", {128, 128, 128}, 244},
                      ColourCase{"light_grey_to_the_ramp", {200, 200, 201}, 251}));

TEST(XtermColour, NeverChoosesTheThemedSixteen)
{
    const pc::Rgb* vga = pc::vga_palette8();
    for (int i = 0; i < 256; i++) {
        const int n = pc::nearest_xterm_colour(vga[i]);
        EXPECT_GE(n, 16) << i;
        EXPECT_LE(n, 255) << i;
        // And it is near: within 120 in the sum of the component
        // differences (the cube's widest step is 0 to 95).
        const pc::Rgb c = pc::xterm_colour(n);
        const int d = std::abs(c.r - vga[i].r) + std::abs(c.g - vga[i].g) + std::abs(c.b - vga[i].b);
        EXPECT_LE(d, 3 * 40) << i;
    }
}

}  // namespace
