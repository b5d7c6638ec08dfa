// Small catalogues: every selected star's record is repeated so that the
// viewer's sampling (records 9, 17, 25, ...) takes each star; checked with
// the viewer's own loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "double/pc_double.h"
#include "katalog_support.h"
#include "program/viewer.h"

namespace {

constexpr int capacity = 2000;  // the viewer's table and sampling step
constexpr int step = 8;

struct Loaded {
    int16_t records;
    std::vector<bod> table;
};

// The catalogue as the viewer loads it at start-up; entries not written stay NaN.
Loaded load(const std::string& name)
{
    pc_double::reset();
    Loaded loaded{0, std::vector<bod>(capacity, bod{NAN, NAN, NAN})};
    loaded.records = nacti(loaded.table.data(), (const unsigned char*)name.c_str(), capacity, step);
    return loaded;
}

// A HYG-style CSV of n stars at distinct places: star i (from 1) at x = i pc,
// y = 2 i pc, z = -i pc, magnitude i / 1000, so brightest first is file order.
std::string numbered_csv(int n)
{
    std::string text = "ra,dec,dist,mag,x,y,z\n";
    char row[128];
    for (int i = 1; i <= n; i++) {
        std::snprintf(row, sizeof row, "1,0,%d,%.3f,%d,%d,%d\n", i, i / 1000.0, i, 2 * i, -i);
        text += row;
    }
    return text;
}

TEST(SmallCatalogue, ThirtyOneBrightStarsAllShow)
{
    // bright31.csv: the 31 brightest stars, written by hand, brightest first.
    Scratch scratch;
    const std::string out = scratch.file("talvex.dat");
    const ConverterRun run = run_converter({"-i", fixture("bright31.csv"), "-o", out, "-P", "sun"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // every star shows: no warning

    const ConverterRun plain =
        run_converter({"-i", fixture("bright31.csv"), "-o", scratch.file("plain"), "-R", "off", "-P", "sun"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "talvex-katalog: warning: the viewer will show 3 of the 31 stars "
                         "written (it takes records 9, 17, 25, ..., at most 1999)\n");

    // The comment line says what was done; the first record stands 9 times,
    // each other 8 times: 8 x 31 + 1 records.
    const std::string text = read_bytes(out);
    const std::string second = text.substr(text.find('\n') + 1);
    EXPECT_EQ(second.substr(0, second.find('\r')),
              "# x y z h: x, y, z in parsecs, equatorial J2000 (+x toward RA 0h, +y toward RA 6h, "
              "+z toward the north celestial pole); h = V magnitude x 100; each star written 8 "
              "times (the first 9 times), so that the viewer, which takes records 9, 17, 25, ..., "
              "shows every star");
    std::vector<std::string> plain_records;
    {
        const std::string p = records_of(read_bytes(scratch.file("plain")));
        for (size_t at = 0; at < p.size();) {
            const size_t end = p.find("\r\n", at);
            plain_records.push_back(p.substr(at, end - at));
            at = end + 2;
        }
    }
    ASSERT_EQ(plain_records.size(), 31u);
    std::string expected_records;
    for (size_t i = 0; i < plain_records.size(); i++)
        for (int c = 0; c < (i == 0 ? 9 : 8); c++)
            expected_records += plain_records[i] + "\r\n";
    EXPECT_EQ(records_of(text), expected_records);

    // The viewer's loader takes each of the 31 stars, in order, into its table.
    const Loaded loaded = load(out);
    EXPECT_EQ(loaded.records, 8 * 31 + 1);
    for (int i = 0; i < 31; i++) {
        float x, y, z;
        ASSERT_EQ(std::sscanf(plain_records[size_t(i)].c_str(), "%f %f %f", &x, &y, &z), 3);
        EXPECT_EQ(loaded.table[size_t(i)].x, x * 1000.0f) << i;
        EXPECT_EQ(loaded.table[size_t(i)].y, y * 1000.0f) << i;
        EXPECT_EQ(loaded.table[size_t(i)].z, z * 1000.0f) << i;
    }
    EXPECT_TRUE(std::isnan(loaded.table[31].x));  // nothing more was sampled
    // Sirius (RA 6.7525 h, Dec -16.7161, 2.6371 pc) is the first:
    //   x = 2.6371 cos(-16.7161) cos(101.2875) = 2.6371 * 0.957742 * -0.195736 = -0.494
    EXPECT_NEAR(loaded.table[0].x, -494.0, 1.0);
}

struct EdgeCase {
    int stars;
    bool repeated;
    int shown;  // stars in the loaded table
};

// At most 1999 stars show: the loader sets its table's last entry to the
// origin once 2000 records were sampled.
const EdgeCase edge_cases[] = {
    {1, true, 1},
    {1999, true, 1999},
    {2000, false, 249},  // records 9, 17, ..., 1993: (2000 - 1) / 8 = 249
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.stars << " stars"; }

class Repeating : public testing::TestWithParam<EdgeCase> {};

TEST_P(Repeating, OnByDefaultWhenEveryStarCanShow)
{
    const EdgeCase& c = GetParam();
    Scratch scratch;
    write_bytes(scratch.file("in.csv"), numbered_csv(c.stars));
    const std::string out = scratch.file("talvex.dat");
    const ConverterRun run = run_converter({"-i", scratch.file("in.csv"), "-o", out, "-P", "sun"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Loaded loaded = load(out);
    EXPECT_EQ(loaded.records, c.repeated ? 8 * c.stars + 1 : c.stars);
    if (c.repeated) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.err, "talvex-katalog: warning: the viewer will show " +
                               std::to_string(c.shown) + " of the " + std::to_string(c.stars) +
                               " stars written (it takes records 9, 17, 25, ..., at most 1999)\n");
    }
    // Entry n holds star (n + 1) when repeated, else star 9 + 8 n.
    for (int n = 0; n < c.shown; n++) {
        const int star = c.repeated ? n + 1 : 9 + 8 * n;
        ASSERT_EQ(loaded.table[size_t(n)].x, float(star) * 1000.0f) << n;
        ASSERT_EQ(loaded.table[size_t(n)].y, float(2 * star) * 1000.0f) << n;
    }
    EXPECT_TRUE(std::isnan(loaded.table[size_t(c.shown)].x)) << "entry " << c.shown;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Repeating, testing::ValuesIn(edge_cases));

TEST(SmallCatalogue, RepeatOnRefusesWhatCannotShow)
{
    Scratch scratch;
    write_bytes(scratch.file("in.csv"), numbered_csv(2000));
    const ConverterRun run =
        run_converter({"-i", scratch.file("in.csv"), "-o", scratch.file("a"), "--repeat=on"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "talvex-katalog: --repeat=on: the viewer shows at most 1999 stars; 2000 "
                       "were selected (try -n 1999)\n");
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"in.csv"});
    // and -n 1999 makes it so
    const ConverterRun fits = run_converter(
        {"-i", scratch.file("in.csv"), "-o", scratch.file("a"), "-R", "on", "-n", "1999"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(load(scratch.file("a")).records, 8 * 1999 + 1);
}

}  // namespace

namespace {

TEST(SmallCatalogue, TheFlightTooSaysWhenNotEveryStarShows)
{
    // 4000 stars placed for the flight: 4000 records, of which the viewer
    // takes 499. It was said only with --place sun or a count asked for.
    Scratch scratch;
    write_bytes(scratch.file("in.csv"), numbered_csv(4000));
    const ConverterRun run = run_converter({"-i", scratch.file("in.csv"), "-o", scratch.file("a")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(load(scratch.file("a")).records, 4000);
    EXPECT_EQ(run.err, "talvex-katalog: warning: the viewer will show 499 of the 4000 stars written "
                       "(it takes records 9, 17, 25, ..., at most 1999)\n");
}

}  // namespace
