// A catalogue converted with no options flies well: the viewer's first frame
// shows at least 40 stars, and within 15 s of the fast flight (150 presses of
// 'i', one a frame, then 15 world units a frame) the stars stream past. The
// flight is the viewer's own: its loader, projection and colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "double/pc_double.h"
#include "katalog_support.h"
#include "pc/dos/frame.h"
#include "pc/core/palette.h"
#include "program/viewer.h"

namespace {

constexpr int capacity = 2000;
constexpr int frames_per_second = 50;

struct Flight {
    int first_frame = 0;              // stars (lit pixels) in the first frame
    double first_streaming_window = -1;  // s: the first 2 s window where a third stream past
};

// Where star i lands in a frame, as the plotter draws it (its own rule),
// or false: not drawn, or drawn in a colour that is black.
bool drawn(const obod& o, int& pixel)
{
    if (!misto(o, pixel))
        return false;
    const pc::Rgb c = pc::vga_palette6()[barva(o.z)];
    return !(c.r == 0 && c.g == 0 && c.b == 0);
}

// Flies 15 s through the catalogue as the viewer would and measures it as
// scripts/lib/sky_figures.py does: a star streams in a frame when over the next
// frames (up to 5) it moves at least 0.5 px a frame.
Flight fly_through(const std::string& catalogue)
{
    static bod table[capacity];
    for (bod& b : table)
        b = bod{NAN, NAN, NAN};
    pc_double::reset();
    EXPECT_GT(nacti(table, (const unsigned char*)catalogue.c_str(), capacity, 8), 0);
    // Each star's pixel in each frame (-1: not drawn).
    const int frames = 15 * frames_per_second + 1;
    std::vector<std::vector<int>> where(size_t(frames), std::vector<int>(capacity, -1));
    static obod O[capacity];
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    float krok = 0;
    Flight flight;
    for (int f = 0; f < frames; f++) {
        prumet(table, O, kamera.B, kamera.up, kamera.vp, 500, 0, capacity);
        std::set<int> lit;
        for (int i = 0; i < capacity; i++) {
            int pixel;
            if (drawn(O[i], pixel)) {
                where[size_t(f)][size_t(i)] = pixel;
                lit.insert(pixel);
            }
        }
        if (f == 0)
            flight.first_frame = int(lit.size());
        if (f < 150)
            krok = float(krok + 0.1);
        kamera.step(krok);
        kamera.aktual();
    }
    // Star-frames followed, and those moving at least 0.5 px a frame.
    std::vector<int> followed(size_t(frames), 0), streaming(size_t(frames), 0);
    for (int f = 0; f < frames; f++)
        for (int i = 0; i < capacity; i++) {
            const int p = where[size_t(f)][size_t(i)];
            if (p < 0)
                continue;
            int n = 0;
            while (n < 5 && f + n + 1 < frames && where[size_t(f + n + 1)][size_t(i)] >= 0)
                n++;
            if (n < 2)
                continue;
            const int q = where[size_t(f + n)][size_t(i)];
            const double dx = q % pc::frame_width - p % pc::frame_width,
                         dy = q / pc::frame_width - p / pc::frame_width;
            followed[size_t(f)]++;
            streaming[size_t(f)] += std::sqrt(dx * dx + dy * dy) / n >= 0.5;
        }
    for (int start = 0; start + 2 * frames_per_second <= frames; start += frames_per_second / 2) {
        long all = 0, moving = 0;
        for (int f = start; f < start + 2 * frames_per_second; f++) {
            all += followed[size_t(f)];
            moving += streaming[size_t(f)];
        }
        if (all > 0 && 3 * moving >= all) {
            flight.first_streaming_window = double(start) / frames_per_second;
            break;
        }
    }
    return flight;
}

// Where line n (from 0) of the text begins.
size_t text_line_start(const std::string& text, int n)
{
    size_t at = 0;
    for (int i = 0; i < n; i++)
        at = text.find('\n', at) + 1;
    return at;
}

struct FlightCase {
    const char* what;
    std::string input;  // skipped when it is not there
    std::string err;    // what is said on standard error
};

class DefaultFlight : public testing::TestWithParam<FlightCase> {};

TEST_P(DefaultFlight, ManyStarsFirstThenTheyStreamPast)
{
    const FlightCase& c = GetParam();
    if (::access(c.input.c_str(), R_OK) != 0)
        GTEST_SKIP() << c.input << " is not installed (kstars-data)";
    Scratch scratch;
    const std::string out = scratch.file("talvex.dat");
    const ConverterRun run = run_converter({"-i", c.input, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    const Flight flight = fly_through(out);
    EXPECT_GE(flight.first_frame, 40);
    EXPECT_GE(flight.first_streaming_window, 0) << "no 2 s window in 15 s where a third stream";
    // The column line says what was chosen, and what the first frame shows:
    // worked out from positions before they were rounded to 0.001 unit, so
    // a star or two may fall into the next pixel.
    const size_t second = text_line_start(read_bytes(out), 1);
    const std::string text = read_bytes(out);
    const std::string columns = text.substr(second, text.find('\r', second) - second);
    const size_t said = columns.find(" stars in the first frame");
    ASSERT_NE(columns.find("placed for the flight"), std::string::npos) << columns;
    ASSERT_NE(said, std::string::npos) << columns;
    const int counted = std::stoi(columns.substr(columns.rfind(' ', said - 1) + 1));
    EXPECT_NEAR(counted, flight.first_frame, 0.05 * flight.first_frame) << columns;
}

// nearest150.csv: the 150 stars nearest the Sun in KStars' stars.dat, as
// ra, dec, dist and mag (all within 16 pc).
const FlightCase flight_cases[] = {
    // The flight's 16001 records are sampled by design, and said so; 150
    // stars are repeated, and all show.
    {"the KStars catalogue", "/usr/share/kstars/stars.dat",
     "talvex-katalog: note: the viewer will show 1999 of the 16001 stars written (it takes "
     "records 9, 17, 25, ..., at most 1999)\n"},
    {"150 stars in a CSV", fixture("nearest150.csv"), ""},
};

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(NoOptions, DefaultFlight, testing::ValuesIn(flight_cases));

TEST(DefaultFlight, AFarClusterIsLookedAt)
{
    // 500 stars within a few parsecs of a point 136 pc away toward RA 3.79 h,
    // Dec +24.1 (where the Pleiades stand), each star's offset from the
    // point made of sums of a small generator's numbers (about normal, 2 pc
    // wide), converted with no options: the field is not around the Sun, so
    // the flight looks at its centre from the Sun's side.
    uint32_t state = 12345;
    auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    };
    auto spread = [&] { return 2.0 * (uniform() + uniform() + uniform() + uniform() - 2.0); };
    const double pi = 3.14159265358979323846;
    const double ra = 3.79 * 15 * pi / 180, dec = 24.1 * pi / 180, d = 136;
    const double cx = d * std::cos(dec) * std::cos(ra), cy = d * std::cos(dec) * std::sin(ra),
                 cz = d * std::sin(dec);
    std::string csv = "ra,dec,dist,mag,x,y,z\n";
    char row[160];
    for (int i = 0; i < 500; i++) {
        const double x = cx + spread(), y = cy + spread(), z = cz + spread();
        std::snprintf(row, sizeof row, "3.79,24.1,%.4f,%.2f,%.4f,%.4f,%.4f\n",
                      std::sqrt(x * x + y * y + z * z), 3 + 9 * uniform(), x, y, z);
        csv += row;
    }
    Scratch scratch;
    scratch.write("cluster.csv", csv);
    const ConverterRun run =
        run_converter({"-i", scratch.file("cluster.csv"), "-o", scratch.file("a")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Flight flight = fly_through(scratch.file("a"));
    EXPECT_GE(flight.first_frame, 40);
    EXPECT_GE(flight.first_streaming_window, 0) << "no 2 s window in 15 s where a third stream";
    const std::string text = read_bytes(scratch.file("a"));
    EXPECT_NE(text.find("pc of their centre"), std::string::npos) << text.substr(0, 600);
    // The Pleiades' direction in galactic coordinates: l 166.6, b -23.5.
    EXPECT_NE(text.find("+x toward l 166."), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find(" b -23."), std::string::npos) << text.substr(0, 600);
}

TEST(DefaultFlight, TheKStarsCatalogueIsPlacedAsTheBundledOne)
{
    // With no options, stars.dat gives the bundled catalogue's stars where
    // they stand there; only the line naming the columns differs.
    if (::access("/usr/share/kstars/stars.dat", R_OK) != 0)
        GTEST_SKIP() << "kstars-data is not installed";
    Scratch scratch;
    const ConverterRun run =
        run_converter({"-i", "/usr/share/kstars/stars.dat", "-o", scratch.file("a")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(records_of(read_bytes(scratch.file("a"))),
              records_of(read_bytes(TALVEX_BUNDLED_CATALOGUE)));
}

TEST(DefaultFlight, TheOldPlacementIsOneOptionAway)
{
    // --place sun and --unit 1 --origin 0 both give parsecs in equatorial
    // axes with the Sun at the origin, brightest first.
    Scratch scratch;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-P", "sun"}, std::vector<std::string>{"-u", "1", "-O", "0"}}) {
        std::vector<std::string> arguments = {"-i", fixture("mini_stars.dat"), "-p", "1", "-R",
                                              "off", "-o", scratch.file("a")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const ConverterRun run = run_converter(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_bytes(scratch.file("a")), read_bytes(fixture("mini_stars.expected")));
    }
    const ConverterRun both =
        run_converter({"-i", fixture("mini_stars.dat"), "-P", "flight", "-u", "2"});
    EXPECT_EQ(both.status, 2);
}

}  // namespace
