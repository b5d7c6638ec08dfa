// The nearest of xterm's 256 colours, for terminals without 24-bit colour,
// and of the 16 colours, for terminals with no more.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/core/palette.h"
#include "pc/terminal/braille/xterm_colour.h"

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

// A terminal of 16 colours: VGA's own first sixteen are the ANSI colours
// they stand for (VGA's colour 1 is blue, ANSI's 4), every other colour the
// nearest of them, and black never (a dot would vanish on the black behind
// the picture).
TEST(AnsiColour, IsTheNearestOfTheSixteenAndNeverBlack)
{
    const pc::Rgb* vga = pc::vga_palette8();
    const int ansi_of_vga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(pc::nearest_ansi_colour(vga[i]), ansi_of_vga[i]) << i;
    EXPECT_EQ(pc::nearest_ansi_colour(pc::Rgb{255, 255, 255}), 15);
    EXPECT_EQ(pc::nearest_ansi_colour(pc::Rgb{190, 190, 190}), 7);
    EXPECT_EQ(pc::nearest_ansi_colour(pc::Rgb{200, 30, 20}), 1);  // red
    EXPECT_EQ(pc::nearest_ansi_colour(pc::Rgb{30, 20, 190}), 4);  // blue
    for (int i = 0; i < 256; i++) {
        const int n = pc::nearest_ansi_colour(vga[i]);
        EXPECT_GE(n, 1) << i;
        EXPECT_LE(n, 15) << i;
    }
    EXPECT_NE(pc::nearest_ansi_colour(pc::Rgb{20, 20, 20}), 0);
}

}  // namespace
