// The converter on small catalogues in both input formats: the exact bytes
// it writes, and the viewer's loader reading them back.
#include <gtest/gtest.h>

#include <cmath>

#include "double/pc_double.h"
#include "katalog_support.h"
#include "program/viewer.h"

namespace {

struct ExactCase {
    const char* input;
    std::vector<std::string> options;
    const char* expected;
    const char* report;  // what the converter says on standard output
};

// mini_stars.dat holds a right ascension written with 60 seconds (005960.00,
// that is 01h00m00s), a declination written with 60 seconds (+445960.0),
// a parallax of 0, a star of 0.5 mas (beyond 1000 pc) and one of exactly
// 1 mas, comment lines, two stars of equal magnitude and a negative
// magnitude. mini_hyg.csv holds the Sun (dist 0), a quoted name with a
// comma, a distance of 100000 (unknown), an empty distance, a blank line and
// a coordinate written -0.000000.
const ExactCase exact_cases[] = {
    {"mini_stars.dat", {"-p", "1", "--repeat=off", "--place=sun"}, "mini_stars.expected",
     "talvex-katalog: wrote 11 stars to OUT (read 13 stars as KStars: Hipparcos and Tycho, 1 of "
     "unknown distance)\n"},
    {"mini_hyg.csv", {"--repeat=off", "-P", "sun"}, "mini_hyg.expected",
     "talvex-katalog: wrote 5 stars to OUT (read 7 stars as HYG-style CSV, 2 of unknown "
     "distance)\n"},
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.input; }

class ExactOutput : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactOutput, WritesTheExpectedBytes)
{
    const ExactCase& c = GetParam();
    Scratch scratch;
    const std::string out = scratch.file("talvex.dat");
    std::vector<std::string> arguments = {"-i", fixture(c.input), "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const ConverterRun run = run_converter(arguments);

    EXPECT_EQ(run.status, 0) << run.err;
    std::string report = c.report;
    report.replace(report.find("OUT"), 3, out);
    EXPECT_EQ(run.out, report);
    EXPECT_EQ(read_bytes(out), read_bytes(fixture(c.expected)));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"talvex.dat"});
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ExactOutput, testing::ValuesIn(exact_cases));

TEST(Converter, CsvWithoutXyzComputesTheSamePositions)
{
    // mini_hyg_radec.csv holds the stars of mini_hyg.csv with ra, dec and
    // dist only, in quoted fields, with CR LF line ends and a byte order mark
    // before the first column name, ra.
    Scratch scratch;
    const ConverterRun run = run_converter(
        {"-i", fixture("mini_hyg_radec.csv"), "-o", scratch.file("a"), "--repeat=off", "-P", "sun"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(records_of(read_bytes(scratch.file("a"))),
              records_of(read_bytes(fixture("mini_hyg.expected"))));
}

TEST(Converter, TitleGivenOnTheCommandLine)
{
    Scratch scratch;
    const ConverterRun run = run_converter(
        {"-i", fixture("mini_stars.dat"), "-o", scratch.file("a"), "--title=Moje hvezdy", "-n", "2", "-R", "off", "-P", "sun"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = read_bytes(scratch.file("a"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "#Moje hvezdy\r\n");
    // The two brightest of mini_stars.dat: "Dve" (V -1.44) and "Osm" (V 1.00,
    // parallax 0.5 mas, so d = 2000 pc, RA 15h = 225 deg, Dec +10 deg):
    //   x = y = 2000 cos(10) cos(225) = 2000 * 0.984808 * -0.707107 = -1392.728
    //   z = 2000 sin(10) = 2000 * 0.173648 = 347.296
    EXPECT_EQ(records_of(text),
              "1.414 1.414 -3.464 -144\r\n-1392.728 -1392.728 347.296 100\r\n");
}

struct PlacedCase {
    const char* what;
    std::vector<std::string> options;
    const char* title;
    const char* columns;  // the second line, without its line end
    const char* records;
};

// mini_hyg.csv's five stars of known distance, brightest (and nearest)
// first: the Sun (0.000005, 0, 0) pc, Jedna (1.931852, 0.517638, 0),
// Tri (-7.071068, 0, 7.071068), Pet (0, -0, 100), Ctyri (125, -125, -176.776695).
const PlacedCase placed_cases[] = {
    // Looking at RA 6h: x = y, y = -x, z = z; then the origin 1 pc along +x
    // and 2 pc a unit: x' = (y - 1) / 2, y' = -x / 2, z' = z / 2.
    //   Jedna: (0.517638 - 1) / 2 = -0.241181, -1.931852 / 2 = -0.965926
    //   Tri: -0.5, 7.071068 / 2 = 3.535534, 3.535534
    //   Ctyri: (-125 - 1) / 2 = -63, -62.5, -176.776695 / 2 = -88.388348
    {"unit, look, origin and order",
     {"-u", "2", "--look-radec=6,0", "-O", "1", "--order", "nearest"},
     "Talvex: the 5 nearest stars, from mini_hyg.csv (HYG-style CSV)",
     "# x y z h: x, y, z in units of 2 pc, equatorial J2000 (+z toward the north celestial pole), "
     "+x toward RA 6h Dec 0, +z as near the pole as can be, origin 1 pc beyond the Sun along +x; "
     "h = V magnitude x 100",
     "-0.500 0.000 0.000 -2670\r\n"
     "-0.241 -0.966 0.000 200\r\n"
     "-0.500 3.536 3.536 350\r\n"
     "-0.500 0.000 50.000 350\r\n"
     "-63.000 -62.500 -88.388 600\r\n"},
    // Galactic axes (rows of the rotation times Jedna's position):
    //   x = -0.0548756 * 1.931852 - 0.8734371 * 0.517638 = -0.106011 - 0.452124 = -0.558136
    //   y =  0.4941094 * 1.931852 - 0.4448296 * 0.517638 =  0.954546 - 0.230261 =  0.724285
    //   z = -0.8676661 * 1.931852 - 0.1980764 * 0.517638 = -1.676202 - 0.102532 = -1.778734
    {"galactic frame", {"--frame", "galactic", "-n", "2"},
     "Talvex: the 2 brightest stars, from mini_hyg.csv (HYG-style CSV)",
     "# x y z h: x, y, z in parsecs, galactic (IAU 1958 axes, J2000; +z toward the north "
     "galactic pole), +x toward the galactic centre (l 0, b 0), +y toward l 90, origin at the "
     "Sun; h = V magnitude x 100",
     "0.000 0.000 0.000 -2670\r\n-0.558 0.724 -1.779 200\r\n"},
    // Looking at galactic l 90, b 0 in galactic axes: x = y_gal, y = -x_gal;
    // the origin 10 pc before the Sun: x' = y_gal + 10.
    {"galactic look, origin before the Sun", {"-f", "galactic", "-g", "90,0", "-O", "-10", "-n", "2"},
     "Talvex: the 2 brightest stars, from mini_hyg.csv (HYG-style CSV)",
     "# x y z h: x, y, z in parsecs, galactic (IAU 1958 axes, J2000; +z toward the north "
     "galactic pole), +x toward l 90 b 0, +z as near the pole as can be, origin 10 pc before the "
     "Sun along +x (the Sun ahead); h = V magnitude x 100",
     "10.000 0.000 0.000 -2670\r\n10.724 0.558 -1.779 200\r\n"},
};

void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.what; }

class PlacedOutput : public testing::TestWithParam<PlacedCase> {};

TEST_P(PlacedOutput, WritesTheseLines)
{
    const PlacedCase& c = GetParam();
    Scratch scratch;
    std::vector<std::string> arguments = {"-i", fixture("mini_hyg.csv"), "-o", scratch.file("a"),
                                          "--repeat=off"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ConverterRun run = run_converter(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(scratch.file("a")), std::string("#") + c.title + "\r\n" + c.columns +
                                                   "\r\n" + c.records);
}

INSTANTIATE_TEST_SUITE_P(Options, PlacedOutput, testing::ValuesIn(placed_cases));

TEST(Converter, LoaderReadsTheOutputBack)
{
    Scratch scratch;
    const std::string out = scratch.file("talvex.dat");
    ASSERT_EQ(run_converter({"-i", fixture("mini_stars.dat"), "-o", out, "--repeat=off", "-P", "sun"}).status,
              0);

    pc_double::reset();
    const bod untouched = {-7, -7, -7};
    bod table[3] = {untouched, untouched, untouched};
    const int16_t k = nacti(table, (const unsigned char*)out.c_str(), 3, 8);

    // 12 stars of known distance; the loader takes record 9 into entry 0.
    EXPECT_EQ(k, 12);
    EXPECT_EQ(pc_double::state().console,
              "Nacitam ze souboru: " + out +
                  "\n\n\n"
                  "Talvex: the 12 brightest stars, from mini_stars.dat (KStars: Hipparcos and "
                  "Tycho)\n"
                  ".");
    // Record 9, the 9th brightest, is "Devet": RA 21h = 315 deg, Dec -45 deg,
    // parallax 4 mas, so d = 1000 / 4 = 250 pc:
    //   x = 250 cos(-45) cos(315) = 250 * 0.70711 * 0.70711 =  125
    //   y = 250 cos(-45) sin(315) = 250 * 0.70711 * -0.70711 = -125
    //   z = 250 sin(-45) = 250 * -0.70711 = -176.7767
    // and the loader multiplies by 1000; the file keeps 0.001 pc (1 unit).
    EXPECT_NEAR(table[0].x, 125000.0, 0.5);
    EXPECT_NEAR(table[0].y, -125000.0, 0.5);
    EXPECT_NEAR(table[0].z, -176776.695, 0.5);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(table[i].x, untouched.x) << i;
        EXPECT_EQ(table[i].y, untouched.y) << i;
        EXPECT_EQ(table[i].z, untouched.z) << i;
    }
}

}  // namespace
