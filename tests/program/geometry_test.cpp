// The camera and the projection.
#include <gtest/gtest.h>

#include <cmath>

#include "program/3D.h"

namespace {

constexpr double pi = 3.14159265358979323846;

TEST(Camera, StartPoseGivesExactAxesAndTheCosineOfTheHalfPiConstant)
{
    fly kamera;
    // set takes the position and then the two angles, and brings B, up and vp up to date itself:
    // they are read below with no call of aktual. At this pose the values are exact, so the checks
    // use plain equality.
    kamera.set(0, 0, -500, 0, 0);
    EXPECT_EQ(kamera.B.x, -500.0f);
    EXPECT_EQ(kamera.B.y, 0.0f);
    EXPECT_EQ(kamera.B.z, 0.0f);
    EXPECT_EQ(kamera.up.x, 1.0f);
    EXPECT_EQ(kamera.up.y, 0.0f);
    EXPECT_EQ(kamera.up.z, 0.0f);
    // cos(pi/2) of the double constant, rounded to single precision: not 0.
    EXPECT_EQ(kamera.vp.x, float(6.123233995736766e-17));
    EXPECT_NE(kamera.vp.x, 0.0f);
    EXPECT_EQ(kamera.vp.y, 0.0f);
    EXPECT_EQ(kamera.vp.z, 1.0f);
}

TEST(Camera, TurningTiltingAndSteppingLeaveTheDerivedValuesUntilAktual)
{
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    kamera.rotate(0.5f);
    kamera.look(0.25f);
    kamera.step(10);
    EXPECT_EQ(kamera.B.x, -500.0f);
    EXPECT_EQ(kamera.up.x, 1.0f);
    EXPECT_EQ(kamera.vp.z, 1.0f);

    // The step followed the new angles, not the up of the last aktual.
    EXPECT_FLOAT_EQ(kamera.x, -500 + std::cos(0.5) * std::cos(0.25) * 10);
    // A step adds its length times (cos alfa cos beta, sin alfa cos beta, sin beta) to the
    // position, here with alfa 0.5 and beta 0.25.
    EXPECT_FLOAT_EQ(kamera.y, std::sin(0.5) * std::cos(0.25) * 10);
    EXPECT_FLOAT_EQ(kamera.z, std::sin(0.25) * 10);

    // Copies the position into B and works out up and vp from the current angles. Until this call
    // a reader of B sees the old place although x, y and z have moved.
    kamera.aktual();
    EXPECT_EQ(kamera.B.x, kamera.x);
    EXPECT_EQ(kamera.B.y, kamera.y);
    EXPECT_EQ(kamera.B.z, kamera.z);
    EXPECT_FLOAT_EQ(kamera.up.x, std::cos(0.5) * std::cos(0.25));
    EXPECT_FLOAT_EQ(kamera.up.z, std::sin(0.25));
    // vp is up's perpendicular on the same heading.
    const double dot = double(kamera.up.x) * kamera.vp.x + double(kamera.up.y) * kamera.vp.y +
                       double(kamera.up.z) * kamera.vp.z;
    // The product is summed in double, so the tolerance has to cover only the rounding of the
    // float components.
    EXPECT_NEAR(dot, 0.0, 1e-7);
    EXPECT_FLOAT_EQ(kamera.vp.z, std::cos(0.25));
}

TEST(Camera, StepsBackwardsAndNotAtAll)
{
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    kamera.step(0);
    EXPECT_EQ(kamera.x, -500.0f);
    kamera.step(-2.5f);
    EXPECT_EQ(kamera.x, -502.5f);
    EXPECT_EQ(kamera.y, 0.0f);
}

TEST(Camera, ElevationPassesThePoleAndAnglesAreNeverWrapped)
{
    fly kamera;
    kamera.set(0, 0, 0, 0, 0);
    // Small steps add up to about 2, past pi/2 (about 1.57). A limit on the elevation would stop
    // the sum and fail the check of beta.
    for (int i = 0; i < 2000; i++)
        kamera.look(0.001f);  // beta ends near 2 rad, over the pole
    // Two full turns leave the heading as it was, so the signs checked below come from the
    // elevation alone, while alfa must still hold the unreduced 4 pi.
    kamera.rotate(float(4 * pi));
    kamera.aktual();
    EXPECT_GT(kamera.beta, pi / 2);
    EXPECT_FLOAT_EQ(kamera.alfa, float(4 * pi));
    // Over the pole the horizontal part of up points backwards.
    EXPECT_LT(kamera.up.x, 0.0f);
    // vp stands a quarter turn above up, so its x is cos(2 + pi/2) = -sin(2), about -0.91.
    EXPECT_LT(kamera.vp.x, 0.0f);
}

struct Projected {
    bod point;
    // x and y are the coordinates on the view plane; z is the depth along up, measured from B and
    // negative behind it.
    obod expected;
};

struct ProjectionCase {
    const char* name;
    bod B;
    vektor up, vp;
    // The distance from the eye to the view plane. Zero, of either sign, selects the parallel
    // projection, which does not scale by depth.
    float d;
    std::vector<Projected> points;
};

void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.name; }

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, GivesTheViewPlaneCoordinatesAndDepth)
{
    const ProjectionCase& c = GetParam();
    std::vector<bod> A;
    for (const auto& p : c.points)
        A.push_back(p.point);
    // Filled with a value that is not the expected depth of any case, so an entry that prumet
    // skips fails the comparison.
    std::vector<obod> O(A.size(), obod{-7, -7, -7});
    prumet(A.data(), O.data(), c.B, c.up, c.vp, c.d, 0, int(A.size()));
    for (size_t i = 0; i < A.size(); i++) {
        SCOPED_TRACE(i);
        const obod& e = c.points[i].expected;
        // The tolerance has an absolute part for results near 0 and a relative part for large
        // ones: at 1000 it is 0.001 + 0.01 = 0.011.
        EXPECT_NEAR(O[i].x, e.x, 1e-3 + 1e-5 * std::fabs(e.x));
        EXPECT_NEAR(O[i].y, e.y, 1e-3 + 1e-5 * std::fabs(e.y));
        EXPECT_NEAR(O[i].z, e.z, 1e-3 + 1e-5 * std::fabs(e.z));
    }
}

// With d = 500 the scale is 500 / (500 + depth). The first point has depth 100, so its scale is
// 0.8333: x = -20 * 0.8333 = -16.6667 and y = -30 * 0.8333 = -25. At depth -600 the scale is 500 /
// -100 = -5, which turns the picture over.
const std::vector<Projected> axis_points = {
    {{100, 20, -30}, {-16.6667f, -25, 100}},
    {{1000, 5, 7}, {-1.66667f, 2.33333f, 1000}},
    {{0, -100, 0}, {100, 0, 0}},        // on the view plane, to the right
    {{-600, 10, 10}, {50, -50, -600}},  // behind the eye: reflected
    {{-400, 30, 40}, {-150, 200, -400}},  // between eye and plane: enlarged
};

// In the oblique frame the point (0, 0, 1) equals vp - up, so its depth is -1 and its y is the
// length of vp, 1.41421. In perspective that becomes 1.41421 * 500 / 499 = 1.41705. The case with
// up and vp of other lengths shares axis_points, since only their directions may count.
INSTANTIATE_TEST_SUITE_P(
    Cases, Projection,
    ::testing::Values(
        ProjectionCase{"along_x", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500, axis_points},
        ProjectionCase{"lengths_do_not_matter", {0, 0, 0}, {3, 0, 0}, {0, 0, 0.25f}, 500, axis_points},
        ProjectionCase{"parallel", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, {{{100, 20, -30}, {-20, -30, 100}}}},
        ProjectionCase{"parallel_negative_zero", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, -0.0f,
                       {{{100, 20, -30}, {-20, -30, 100}}}},
        ProjectionCase{"moved_camera", {10, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500,
                       {{{110, 20, -30}, {-16.6667f, -25, 100}}}},
        ProjectionCase{"along_y", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 500,
                       {{{20, 100, -30}, {16.6667f, -25, 100}}}},
        ProjectionCase{"start_pose", {-500, 0, 0}, {1, 0, 0}, {6.123234e-17f, 0, 1}, 500,
                       {{{500, -100, 50}, {33.3333f, 16.6667f, 1000}}}},
        // Oblique frames give Cramer's oblique coordinates, not dot products.
        ProjectionCase{"oblique_parallel", {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 0,
                       {{{0, 0, 1}, {0, 1.41421f, -1}}, {{0, 1, 0}, {-1.41421f, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}}},
        ProjectionCase{"oblique_perspective", {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 500,
                       {{{0, 0, 1}, {0, 1.41705f, -1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Projection, WritesOnlyTheRequestedRange)
{
    const bod A[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    const obod untouched = {9, 9, 9};
    obod O[4] = {untouched, untouched, untouched, untouched};
    // The first index is included and the last is not, so 2 to 2 is an empty range. The reversed
    // range 3 to 1 must write nothing as well.
    prumet(A, O, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500, 2, 2);
    prumet(A, O, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500, 3, 1);
    // The depth is enough to detect a write: the four points have depths 1 to 4, never 9.
    for (const obod& o : O)
        EXPECT_EQ(o.z, 9.0f);
    prumet(A, O, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500, 1, 3);
    EXPECT_EQ(O[0].z, 9.0f);
    EXPECT_FLOAT_EQ(O[1].z, 2.0f);
    EXPECT_FLOAT_EQ(O[2].z, 3.0f);
    EXPECT_EQ(O[3].z, 9.0f);
}

TEST(Projection, APointInTheEyePlaneGetsCoordinatesThatAreNotFinite)
{
    // The eye is at (-500, 0, 0); these points lie in the plane through it.
    const bod A[2] = {{-500, 0, 0}, {-500, 30, -40}};
    obod O[2];
    prumet(A, O, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 500, 0, 2);
    // The depth of -500 cancels d = 500 and the divisor is 0. The first point is the eye itself,
    // which gives 0 / 0; the second lies beside it. The depth stays an ordinary number, so a
    // caller can recognise such points by z.
    for (const obod& o : O) {
        EXPECT_FLOAT_EQ(o.z, -500.0f);
        EXPECT_FALSE(std::isfinite(o.x));
        EXPECT_FALSE(std::isfinite(o.y));
    }
}

}  // namespace
