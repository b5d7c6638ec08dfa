// The catalogue that comes with the program, data/talvex.dat, as the viewer
// loads it at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "double/pc_double.h"
#include "katalog_support.h"
#include "pc/dos/frame.h"
#include "pc/core/palette.h"
#include "program/viewer.h"

#ifndef TALVEX_BUNDLED_CATALOGUE
#error "TALVEX_BUNDLED_CATALOGUE names data/talvex.dat"
#endif

namespace {

constexpr int capacity = 2000;  // the viewer's table and sampling step
constexpr int step = 8;

// The 16001 stars nearest the Sun, in units of 8 pc, the origin 30 pc
// (3.75 units) before the Sun toward the galactic centre.
constexpr int records = 16001;
constexpr double sun_x = 30.0 / 8;
constexpr double farthest = 56.0 / 8;  // the 16001st star is 55.3 pc away

// The table as the viewer loads it.
const bod* bundled_table()
{
    static bod table[capacity];
    static const bool loaded = [] {
        for (bod& b : table)
            b = bod{NAN, NAN, NAN};
        pc_double::reset();
        return nacti(table, (const unsigned char*)TALVEX_BUNDLED_CATALOGUE, capacity, step) == records;
    }();
    EXPECT_TRUE(loaded);
    return table;
}

TEST(BundledCatalogue, LoadsWhole)
{
    const std::string name = TALVEX_BUNDLED_CATALOGUE;
    const std::string text = read_bytes(name);
    ASSERT_FALSE(text.empty()) << name;
    const std::string title = text.substr(1, text.find("\r\n") - 1);

    pc_double::reset();
    static bod table[capacity];
    for (bod& b : table)
        b = bod{NAN, NAN, NAN};
    const int16_t k = nacti(table, (const unsigned char*)name.c_str(), capacity, step);

    // Every record the viewer samples from, and no more.
    EXPECT_EQ(k, records);
    // The title echoed, then one dot for the line that names the columns.
    EXPECT_EQ(pc_double::state().console, "Nacitam ze souboru: " + name + "\n\n\n" + title + "\n.");
    for (int i = 0; i < capacity - 1; i++) {
        const bod& b = table[i];
        ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << i;
        // Every star is among the nearest: within 56 pc of the Sun.
        const double dx = b.x / 1000.0 - sun_x, dy = b.y / 1000.0, dz = b.z / 1000.0;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), farthest) << i;
    }
    // The table was filled: the loader sets its last entry to the origin.
    EXPECT_EQ(table[capacity - 1].x, 0.0f);
    EXPECT_EQ(table[capacity - 1].y, 0.0f);
    EXPECT_EQ(table[capacity - 1].z, 0.0f);
}

// The stars a frame shows: lit pixels in colours that are not black.
struct View {
    int stars = 0;
    std::set<int> colours;
    int quarters[4] = {};
};

View look(const bod* table, float camera_x)
{
    std::memset(pc::vmem, 0, pc::frame_bytes);
    static obod O[capacity];
    fly kamera;
    kamera.set(0, 0, camera_x, 0, 0);
    prumet(table, O, kamera.B, kamera.up, kamera.vp, 500, 0, capacity);
    kresli(O, capacity);
    const pc::Rgb* palette = pc::vga_palette6();
    View v;
    for (int i = 0; i < pc::frame_bytes; i++) {
        const pc::Rgb c = palette[pc::vmem[i]];
        if (c.r == 0 && c.g == 0 && c.b == 0)
            continue;
        v.stars++;
        v.colours.insert(pc::vmem[i]);
        const int x = i % pc::frame_width, y = i / pc::frame_width;
        v.quarters[(x >= pc::frame_width / 2) + 2 * (y >= pc::frame_height / 2)]++;
    }
    return v;
}

TEST(BundledCatalogue, TheStartLooksIntoAFieldOfManyColours)
{
    // Half a unit before the origin, looking along +x.
    const View v = look(bundled_table(), -500);
    EXPECT_GE(v.stars, 200);
    EXPECT_GE(v.colours.size(), 10u);
    for (int q : v.quarters)
        EXPECT_GE(q, 40);
}

TEST(BundledCatalogue, TheFieldHoldsForTenSecondsOfTheFastFlight)
{
    // 150 presses of 'i', one a frame, then 15 world units a frame: the
    // camera's x before each of the first 500 frames (10 s).
    const bod* table = bundled_table();
    float x = -500, krok = 0;
    int fewest = 1 << 30;
    for (int frame = 0; frame < 500; frame++) {
        fewest = std::min(fewest, look(table, x).stars);
        if (frame < 150)
            krok = float(krok + 0.1);
        x = float(x + double(krok));
    }
    EXPECT_GE(fewest, 40);
}

TEST(BundledCatalogue, IsPlainAsciiWithCrLfLines)
{
    const std::string text = read_bytes(TALVEX_BUNDLED_CATALOGUE);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 8), "#Talvex:");
    EXPECT_LT(text.find("\r\n"), 256u);  // the whole title line is echoed
    long lines = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = (unsigned char)text[i];
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            lines++;
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(lines, 2 + records);
}

}  // namespace
