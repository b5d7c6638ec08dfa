// Where stars land: the coordinate formula on positions worked out by hand,
// and the stars.dat columns read into them.
#include <gtest/gtest.h>

#include "katalog_support.h"
#include "katalog/formats/kstars_reader.h"
#include "katalog/stars/position.h"

using namespace katalog;

namespace {

struct HandCase {
    const char* what;
    double ra_hours, dec_degrees, distance;
    double x, y, z;
};

// x = d cos(dec) cos(ra), y = d cos(dec) sin(ra), z = d sin(dec), ra = 15 deg per hour.
const HandCase hand_cases[] = {
    // RA 3h = 45 deg, Dec -60 deg, d 4 pc:
    //   x = 4 * cos(-60) * cos(45) = 4 * 0.5 * 0.7071068 = 1.4142136
    //   y = 4 * cos(-60) * sin(45) = 4 * 0.5 * 0.7071068 = 1.4142136
    //   z = 4 * sin(-60) = 4 * -0.8660254 = -3.4641016
    {"RA 3h Dec -60", 3.0, -60.0, 4.0, 1.4142136, 1.4142136, -3.4641016},
    // RA 8h = 120 deg, Dec +30 deg, d 10 pc:
    //   x = 10 * 0.8660254 * -0.5 = -4.3301270
    //   y = 10 * 0.8660254 * 0.8660254 = 7.5
    //   z = 10 * 0.5 = 5
    {"RA 8h Dec +30", 8.0, 30.0, 10.0, -4.3301270, 7.5, 5.0},
    // The axes: RA 0h toward +x, RA 6h toward +y, Dec +90 toward +z.
    {"vernal equinox", 0.0, 0.0, 2.5, 2.5, 0.0, 0.0},
    {"RA 6h", 6.0, 0.0, 2.5, 0.0, 2.5, 0.0},
    {"north pole", 17.0, 90.0, 2.5, 0.0, 0.0, 2.5},
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.what; }

class HandComputed : public testing::TestWithParam<HandCase> {};

TEST_P(HandComputed, EquatorialPosition)
{
    const HandCase& c = GetParam();
    const Position p = equatorial_position(c.ra_hours, c.dec_degrees, c.distance);
    EXPECT_NEAR(p.x, c.x, 1e-7);
    EXPECT_NEAR(p.y, c.y, 1e-7);
    EXPECT_NEAR(p.z, c.z, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Stars, HandComputed, testing::ValuesIn(hand_cases));

struct LineCase {
    const char* line;
    double x, y, z, distance, magnitude;
};

const LineCase line_cases[] = {
    // RA 00h59m60.00s is 01h00m00s = 15 deg; Dec 0; parallax 500 mas: d = 2 pc:
    //   x = 2 cos(15) = 2 * 0.9659258 = 1.9318517, y = 2 sin(15) = 2 * 0.2588190 = 0.5176381
    {"005960.00 +000000.0 +000001.0-000002.000500.0 02.0000.10A0 0            , Jedna", 1.9318517,
     0.5176381, 0.0, 2.0, 2.0},
    // RA 12h = 180 deg; Dec +44d59m60.0s = +45 deg; parallax 100 mas: d = 10 pc:
    //   x = 10 * 0.7071068 * -1 = -7.0710678, y = 0, z = 10 * 0.7071068 = 7.0710678
    {"120000.00 +445960.0 +000001.0-000002.000100.0 03.5000.10A0 0", -7.0710678, 0.0, 7.0710678,
     10.0, 3.5},
    // Sirius as stars.dat has it: RA 06h45m08.92s = 6.7524778 h = 101.2871667 deg,
    // Dec -16d42m58.0s = -16.7161111 deg, parallax 379.2 mas: d = 2.6371308 pc:
    //   x = 2.6371308 * cos(dec) * cos(ra) = 2.6371308 * 0.9577417 * -0.1957265 = -0.4943445
    //   y = 2.6371308 * cos(dec) * sin(ra) = 2.6371308 * 0.9577417 *  0.9806585 =  2.4768394
    //   z = 2.6371308 * sin(dec) = 2.6371308 * -0.2876298 = -0.7585175
    {"064508.92 -164258.0 -000546.0-001223.100379.2 -1.4400.01A0 1            , alp CMa, Sirius",
     -0.4943445, 2.4768394, -0.7585175, 2.6371308, -1.44},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

class StarsDatLine : public testing::TestWithParam<LineCase> {};

TEST_P(StarsDatLine, ReadIntoPosition)
{
    const LineCase& c = GetParam();
    InputLines input;
    input.open_text("t.dat", std::string("# a comment\n") + c.line + "\n");
    std::string_view first;
    ASSERT_TRUE(input.next(first));
    Selector selector{Selection{}};
    StarsRead read{selector, 0, 0, {}};
    std::string error;
    ASSERT_TRUE(read_kstars(input, first, read, error)) << error;
    const std::vector<Star> stars = selector.take();
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_EQ(read.counts.known, 1);
    const Star& s = stars[0];
    EXPECT_NEAR(s.x, c.x, 1e-6);
    EXPECT_NEAR(s.y, c.y, 1e-6);
    EXPECT_NEAR(s.z, c.z, 1e-6);
    EXPECT_NEAR(s.distance, c.distance, 1e-6);
    EXPECT_DOUBLE_EQ(s.magnitude, c.magnitude);
    EXPECT_EQ(s.line, 2);
}

INSTANTIATE_TEST_SUITE_P(Columns, StarsDatLine, testing::ValuesIn(line_cases));

}  // namespace
