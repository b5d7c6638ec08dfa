// Where the catalogue's axes stand: unit, frame, look direction and origin,
// on positions worked out by hand.
#include <gtest/gtest.h>

#include "katalog/stars/placement.h"

using namespace katalog;

namespace {

struct PlaceCase {
    const char* what;
    Placement placement;
    Position equatorial;  // parsecs, equatorial J2000
    Position expected;    // catalogue units
};

constexpr SkyDirection radec(double hours, double degrees)
{
    return {Frame::equatorial, hours, degrees};
}
constexpr SkyDirection galactic(double l, double b) { return {Frame::galactic, l, b}; }

const PlaceCase place_cases[] = {
    {"nothing asked: parsecs as they are", {}, {1, -2, 3}, {1, -2, 3}},
    // 20 pc a unit: (10, -40, 5) / 20.
    {"unit 20 pc", {20, Frame::equatorial, {}, 0}, {10, -40, 5}, {0.5, -2, 0.25}},
    // Galactic axes: RA 0h Dec 0 is the first column of the rotation.
    {"galactic: RA 0h Dec 0", {1, Frame::galactic, {}, 0}, {1, 0, 0},
     {-0.0548755604, 0.4941094279, -0.8676661490}},
    // The galactic centre, RA 266.40510 deg Dec -28.936175 deg, d 1000 pc:
    //   (cos(-28.936175) cos(266.40510), ..., sin(-28.936175))
    //   = (-0.0548755, -0.8734371, -0.4838350) x 1000: straight ahead.
    {"galactic: the galactic centre", {1, Frame::galactic, {}, 0},
     {-54.8755604, -873.4370902, -483.8350155}, {1000, 0, 0}},
    // The north galactic pole (the third row): straight up.
    {"galactic: the north galactic pole", {1, Frame::galactic, {}, 0},
     {-0.8676661490, -0.1980763734, 0.4559837762}, {0, 0, 1}},
    // Looking at RA 6h Dec 0: +x = (0,1,0), +y = (-1,0,0), +z = (0,0,1).
    {"look RA 6h: RA 6h ahead", {1, Frame::equatorial, radec(6, 0), 0}, {0, 10, 0}, {10, 0, 0}},
    {"look RA 6h: RA 0h to the right", {1, Frame::equatorial, radec(6, 0), 0}, {10, 0, 0},
     {0, -10, 0}},
    {"look RA 6h: the pole up", {1, Frame::equatorial, radec(6, 0), 0}, {0, 0, 10}, {0, 0, 10}},
    // Looking at RA 0h Dec +30: +x = (cos 30, 0, sin 30) = (0.8660254, 0, 0.5),
    // +z = (-sin 30, 0, cos 30) = (-0.5, 0, 0.8660254).
    //   pole (0,0,10): x = 10 * 0.5 = 5, z = 10 * 0.8660254 = 8.660254
    //   RA 0h Dec 0 (10,0,0): x = 8.660254, z = -5
    {"look Dec +30: the pole", {1, Frame::equatorial, radec(0, 30), 0}, {0, 0, 10},
     {5, 0, 8.6602540}},
    {"look Dec +30: the equator", {1, Frame::equatorial, radec(0, 30), 0}, {10, 0, 0},
     {8.6602540, 0, -5}},
    // Looking at the north celestial pole from RA 0h: +x = (0,0,1),
    // +y = (0,1,0), +z = (-1,0,0): up is away from RA 0h, toward RA 12h.
    {"look at the pole: RA 12h up", {1, Frame::equatorial, radec(0, 90), 0}, {-10, 0, 0},
     {0, 0, 10}},
    {"look at the pole: RA 6h right-handed", {1, Frame::equatorial, radec(0, 90), 0}, {0, 10, 0},
     {0, 10, 0}},
    // The origin 100 pc beyond the Sun along +x: a star 150 pc ahead is 50
    // ahead of it; 100 pc before the Sun: the Sun stands 100 ahead.
    {"origin 100 pc beyond", {1, Frame::equatorial, {}, 100}, {150, 0, 0}, {50, 0, 0}},
    {"origin 100 pc before: the Sun ahead", {1, Frame::equatorial, {}, -100}, {0, 0, 0},
     {100, 0, 0}},
    // All together: units of 20 pc, looking at RA 6h, the origin 100 pc
    // before the Sun: the Sun at (100, 0, 0) / 20, a star at RA 0h, 40 pc:
    // x = (0 + 100) / 20 = 5, y = -40 / 20 = -2.
    {"unit, look and origin", {20, Frame::equatorial, radec(6, 0), -100}, {40, 0, 0},
     {5, -2, 0}},
    // Looking at the galactic centre in equatorial axes: +x is the
    // galactic centre g = (-0.0548755604, -0.8734370902, -0.4838350155).
    // +z is the pole n = (0,0,1) less its part along g, n . g = -0.4838350155:
    //   n - (n . g) g = (-0.0265507, -0.4225992, 0.7659037),
    //   of length sqrt(1 - 0.2340963) = sqrt(0.7659037) = 0.8751592, so
    //   +z = (-0.0303382, -0.4828826, 0.8751592).
    // The pole at 10 pc: x = 10 n . g = -4.838350, y = 0, z = 8.751592.
    {"look at the galactic centre, equatorial axes", {1, Frame::equatorial, galactic(0, 0), 0},
     {0, 0, 10}, {-4.838350155, 0, 8.751592}},
    {"look at the galactic centre: it lies ahead", {1, Frame::equatorial, galactic(0, 0), 0},
     {-0.548755604, -8.734370902, -4.838350155}, {10, 0, 0}},
    // Looking at the north celestial pole in galactic axes: the pole is the
    // third column of the rotation, (-0.4838350, 0.7469822, 0.4559838) in
    // galactic coordinates, at b = asin(0.4559838) = 27.128 deg. The north
    // galactic pole at 10 pc: x = 10 sin b = 4.559838, z = 10 cos b =
    // 10 sqrt(1 - 0.2079212) = 10 sqrt(0.7920788) = 8.899881, y = 0.
    {"look at the celestial pole, galactic axes", {1, Frame::galactic, radec(0, 90), 0},
     {0, 0, 10}, {10, 0, 0}},
    {"the galactic pole, looking at the celestial pole", {1, Frame::galactic, radec(0, 90), 0},
     {-8.676661490, -1.980763734, 4.559837762}, {4.559838, 0, 8.899881}},
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class Placing : public testing::TestWithParam<PlaceCase> {};

TEST_P(Placing, HandComputed)
{
    const PlaceCase& c = GetParam();
    const Position p = place(axes_of(c.placement), c.equatorial);
    EXPECT_NEAR(p.x, c.expected.x, 2e-6);
    EXPECT_NEAR(p.y, c.expected.y, 2e-6);
    EXPECT_NEAR(p.z, c.expected.z, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Options, Placing, testing::ValuesIn(place_cases));

TEST(Placement, EveryTurnKeepsLengthsAndHandedness)
{
    // The axes stay a right-handed orthonormal set for looks all over the
    // sky, poles included, in both frames.
    for (const Frame frame : {Frame::equatorial, Frame::galactic})
        for (double h = 0; h <= 24; h += 1.5)
            for (double d = -90; d <= 90; d += 22.5) {
                const Axes a = axes_of({1, frame, radec(h, d), 0});
                const auto& r = a.row;
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++) {
                        const double dot =
                            r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
                        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-9) << h << " " << d;
                    }
                // x cross y = z
                EXPECT_NEAR(r[0][1] * r[1][2] - r[0][2] * r[1][1], r[2][0], 1e-9);
                EXPECT_NEAR(r[0][2] * r[1][0] - r[0][0] * r[1][2], r[2][1], 1e-9);
                EXPECT_NEAR(r[0][0] * r[1][1] - r[0][1] * r[1][0], r[2][2], 1e-9);
            }
}

TEST(Placement, UpLeansTowardTheFramesPole)
{
    // Away from the poles, +z is the pole's direction less its part along
    // +x: no other up of the look is nearer the pole, so z . pole = cos(lat).
    const Axes a = axes_of({1, Frame::galactic, galactic(30, 40), 0});
    // The north galactic pole in equatorial coordinates is the third row of
    // the rotation: +z . pole = cos 40 = 0.7660444.
    const double pole[3] = {-0.8676661490, -0.1980763734, 0.4559837762};
    const double up = a.row[2][0] * pole[0] + a.row[2][1] * pole[1] + a.row[2][2] * pole[2];
    EXPECT_NEAR(up, 0.7660444, 1e-6);
    // and +y lies in the galactic plane.
    const double side = a.row[1][0] * pole[0] + a.row[1][1] * pole[1] + a.row[1][2] * pole[2];
    EXPECT_NEAR(side, 0.0, 1e-9);
}

}  // namespace
