// The zlib streams written from runs, inflated by zlib itself: the bytes
// described come back exactly, with a checksum zlib accepts.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pc/terminal/pixels/run_deflate.h"

namespace {

// A run: zeros (count bytes) or pixels (count pixels of colour); before it,
// when repeat_from is not -1, the encoder is told that the bytes from there
// on repeat those that far back (the test makes them so).
struct DataRun {
    bool zeros;
    long count;
    pc::Rgb colour;
    long repeat_from = -1;
};

std::string described(const std::vector<DataRun>& runs)
{
    std::string bytes;
    for (const DataRun& r : runs)
        for (long i = 0; i < r.count; i++) {
            if (r.zeros) {
                bytes += '\0';
            } else {
                bytes += char(r.colour.r);
                bytes += char(r.colour.g);
                bytes += char(r.colour.b);
            }
        }
    return bytes;
}

std::string compressed(const std::vector<DataRun>& runs)
{
    pc::RunDeflate d;
    d.begin();
    for (const DataRun& r : runs) {
        if (r.repeat_from >= 0)
            d.repeat_from(r.repeat_from);
        if (r.zeros)
            d.zeros(r.count);
        else
            d.pixels(r.colour, r.count);
    }
    std::string out;
    d.finish(out);
    EXPECT_EQ(d.size(), long(described(runs).size()));
    return out;
}

// Inflates with zlib; false when zlib refuses the stream (a bad code, a bad
// checksum) or it does not end where the data does.
bool inflated(const std::string& stream, std::string& bytes, size_t expected)
{
    bytes.assign(expected + 16, '\0');
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_out = uInt(bytes.size());
    const int status = inflate(&z, Z_FINISH);
    bytes.resize(z.total_out);
    const bool all_read = z.avail_in == 0;
    inflateEnd(&z);
    return status == Z_STREAM_END && all_read;
}

struct DeflateCase {
    const char* name;
    std::vector<DataRun> runs;
};

void PrintTo(const DeflateCase& c, std::ostream* os) { *os << c.name; }

class RunDeflateStreams : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(RunDeflateStreams, InflateToTheBytesDescribed)
{
    const DeflateCase& c = GetParam();
    const std::string want = described(c.runs);
    std::string got;
    ASSERT_TRUE(inflated(compressed(c.runs), got, want.size()));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

constexpr pc::Rgb white{255, 255, 255}, red{170, 0, 0}, grey{85, 85, 85}, dark{0, 0, 1};

INSTANTIATE_TEST_SUITE_P(
    Runs, RunDeflateStreams,
    ::testing::Values(
        DeflateCase{"nothing", {}},
        DeflateCase{"one_zero", {{true, 1, {}}}},
        DeflateCase{"two_zeros", {{true, 2, {}}}},
        DeflateCase{"zeros_around_a_longest_copy", {{true, 259, {}}, {false, 1, red}, {true, 260, {}},
                                                    {false, 1, red}, {true, 261, {}}}},
        // A picture's worth of black: more than the 32 kB window, and a
        // count that a checksum's modulus must reduce.
        DeflateCase{"megabytes_of_zeros", {{true, 3 * 1067 * 800, {}}}},
        DeflateCase{"one_pixel", {{false, 1, white}}},
        DeflateCase{"two_pixels_of_one_colour", {{false, 2, white}}},
        DeflateCase{"pixels_after_pixels_of_their_colour", {{false, 3, red}, {false, 4, red}, {true, 5, {}}}},
        DeflateCase{"neighbours_of_other_colours", {{true, 9, {}}, {false, 3, red}, {false, 4, white},
                                                    {false, 1, grey}, {true, 1, {}}, {false, 2, grey}}},
        // A colour with zeros in it, right after zeros.
        DeflateCase{"colour_with_zero_bytes", {{true, 7, {}}, {false, 5, dark}, {true, 3, {}}, {false, 1, dark}}},
        DeflateCase{"black_pixels_are_zeros", {{false, 4, pc::Rgb{0, 0, 0}}, {false, 1, red}}},
        DeflateCase{"a_long_run_of_pixels", {{false, 5000, grey}}},
        // More pixels than the checksum's modulus, in one run.
        DeflateCase{"pixels_beyond_the_checksums_modulus", {{true, 2, {}}, {false, 140000, white}, {false, 1, red}}}));

TEST(RunDeflate, RandomPicturesInflate)
{
    // Rows of a picture with blocks of a few colours at random places.
    std::mt19937 random(7);
    const pc::Rgb colours[] = {white, red, grey, dark, {255, 255, 85}, {0, 170, 170}};
    for (int picture = 0; picture < 50; picture++) {
        std::vector<DataRun> runs;
        const int rows = 1 + int(random() % 40);
        for (int y = 0; y < rows; y++) {
            long x = 0;
            const long width = 300 + long(random() % 900);
            while (x < width) {
                const long gap = long(random() % 200);
                const long block = 1 + long(random() % 5);
                if (x + gap + block > width)
                    break;
                runs.push_back({true, 3 * gap, {}});
                runs.push_back({false, block, colours[random() % 6]});
                x += gap + block;
            }
            runs.push_back({true, 3 * (width - x), {}});
        }
        const std::string want = described(runs);
        std::string got;
        ASSERT_TRUE(inflated(compressed(runs), got, want.size())) << "picture " << picture;
        ASSERT_TRUE(got == want) << "picture " << picture;
    }
}

// Rows of blocks, each row told again one to four times as repeating the
// row above (a frame row is several device rows), as the kitty picture
// tells them: widths up to the farthest a back-reference reaches (32766
// bytes), and beyond it, where the rows must go as they are. The streams
// inflate to the rows, and where the rows repeat they come out smaller than
// told without it.
TEST(RunDeflate, RowsLikeTheRowAboveInflate)
{
    std::mt19937 random(11);
    const pc::Rgb colours[] = {white, red, grey, dark, {255, 255, 85}, {0, 170, 170}};
    const long widths[] = {1, 7, 86, 300, 1067, 2500, 10922, 10923};
    for (const long width : widths)
        for (int picture = 0; picture < 8; picture++) {
            std::vector<DataRun> plain, repeating;
            const int rows = 1 + int(random() % 12);
            for (int y = 0; y < rows; y++) {
                std::vector<DataRun> row;
                long x = 0;
                while (x < width) {
                    // Gaps short and long: shorter than one back-reference
                    // and longer than two.
                    const long gap = long(random() % (random() % 2 ? 40 : 400));
                    const long block = 1 + long(random() % 6);
                    if (x + gap + block > width)
                        break;
                    row.push_back({true, 3 * gap, {}});
                    row.push_back({false, block, colours[random() % 6]});
                    x += gap + block;
                }
                row.push_back({true, 3 * (width - x), {}});
                const int times = 1 + int(random() % 4);
                for (int t = 0; t < times; t++)
                    for (size_t i = 0; i < row.size(); i++) {
                        plain.push_back(row[i]);
                        DataRun r = row[i];
                        if (i == 0)
                            r.repeat_from = t > 0 ? 3 * width : 0;
                        repeating.push_back(r);
                    }
            }
            const std::string want = described(plain);
            const std::string stream = compressed(repeating);
            std::string got;
            ASSERT_TRUE(inflated(stream, got, want.size())) << "width " << width << ", picture " << picture;
            ASSERT_TRUE(got == want) << "width " << width << ", picture " << picture;
            if (width >= 300 && width <= 10922 && plain.size() > 40) {
                EXPECT_LT(stream.size(), compressed(plain).size()) << "width " << width << ", picture " << picture;
            }
        }
}

TEST(RunDeflate, SkewedCountsGetCodesOfAtMostFifteenBits)
{
    // Byte values used as often as the Fibonacci numbers: a Huffman code
    // fitted to them without a limit would be 25 bits deep.
    std::vector<DataRun> runs;
    long a = 1, b = 1;
    for (int v = 1; v <= 25; v++) {
        for (long i = 0; i < a; i++) {
            runs.push_back({false, 1, pc::Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}});
            runs.push_back({true, 1, {}});
        }
        const long next = a + b;
        a = b;
        b = next;
    }
    const std::string want = described(runs);
    std::string got;
    ASSERT_TRUE(inflated(compressed(runs), got, want.size()));
    EXPECT_TRUE(got == want);
}

TEST(RunDeflate, SparsePictureIsSmall)
{
    // A 1067 x 800 picture, black but for 300 blocks of 3 x 4: the stream is
    // a few kilobytes, against 2.5 MB of bytes.
    std::vector<DataRun> runs;
    std::mt19937 random(3);
    std::vector<std::vector<long>> stars(800);
    for (int s = 0; s < 300; s++) {
        const long x = long(random() % 1060), y = long(random() % 796);
        for (int dy = 0; dy < 4; dy++)
            stars[size_t(y + dy)].push_back(x);
    }
    for (auto& row : stars) {
        std::sort(row.begin(), row.end());
        long x = 0;
        for (long s : row) {
            if (s < x)
                continue;
            runs.push_back({true, 3 * (s - x), {}});
            runs.push_back({false, 3, white});
            x = s + 3;
        }
        runs.push_back({true, 3 * (1067 - x), {}});
    }
    const std::string stream = compressed(runs);
    std::string got;
    ASSERT_TRUE(inflated(stream, got, 3 * 1067 * 800));
    EXPECT_EQ(got.size(), size_t(3 * 1067 * 800));
    EXPECT_LT(stream.size(), 12000u);
}

}  // namespace
