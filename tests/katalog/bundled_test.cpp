// The catalogue that comes with the program, data/talvex.dat, as the viewer
// loads it at start-up.
#include <gtest/gtest.h>

#include <cmath>

#include "double/pc_double.h"
#include "katalog_support.h"
#include "viewer.h"

#ifndef TALVEX_BUNDLED_CATALOGUE
#error "TALVEX_BUNDLED_CATALOGUE names data/talvex.dat"
#endif

namespace {

constexpr int capacity = 2000;  // the viewer's table and sampling step
constexpr int step = 8;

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

    EXPECT_EQ(k, 32767);
    // The title echoed, then one dot for the line that names the columns.
    EXPECT_EQ(pc_double::state().console, "Nacitam ze souboru: " + name + "\n\n\n" + title + "\n.");
    for (int i = 0; i < capacity - 1; i++) {
        const bod& b = table[i];
        ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << i;
        // Every star is within 1000 pc (parallax at least 1 mas).
        EXPECT_LE(std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z), 1000001.0)
            << i;
    }
    // The table was filled: the loader sets its last entry to the origin.
    EXPECT_EQ(table[capacity - 1].x, 0.0f);
    EXPECT_EQ(table[capacity - 1].y, 0.0f);
    EXPECT_EQ(table[capacity - 1].z, 0.0f);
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
    EXPECT_EQ(lines, 2 + 32767);
}

}  // namespace
