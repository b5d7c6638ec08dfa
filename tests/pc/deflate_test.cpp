// The pictures' compressors (zlib's, as each packing uses it, and our own of
// the web page): whatever they are given, zlib reads back exactly those
// bytes; and the pictures they pack are small.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "pc/capture/encoders/deflate.h"

namespace {

// Compresses made-up data with pc::zlib_compress and has zlib itself unpack the stream, which must
// give the input back byte for byte. The round-trip test and the size test draw their inputs from
// cases. When zlib refuses a stream, inflated returns its status as text, so the comparison fails
// and shows the code. The last test checks pc::crc32_of, whole and in parts.
std::string inflated(const std::string& stream, size_t size)
{
    // With 16 bytes to spare, a stream that unpacks slightly too long shows up as a longer string,
    // not just as a zlib error.
    std::string out(size + 16, '\0');
    uLongf length = uLongf(out.size());
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
    if (status != Z_OK)
        return "zlib: " + std::to_string(status);
    out.resize(length);
    return out;
}

struct Case {
    const char* name;
    std::string data;
    size_t row_bytes;
};

std::vector<Case> cases()
{
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise)
        c = char(random());
    std::string runs;
    for (int i = 0; i < 3000; i++)
        runs += std::string(size_t(random() % 600), char(random() % 3));
    // Rows of a picture: a filter byte, sparse stars; each row three times.
    std::string rows;
    // 200 rows of 321 bytes, three times each, make 192,600 bytes. Stars fall on bytes 1 to 320,
    // so the filter byte stays 0.
    for (int y = 0; y < 200; y++) {
        std::string row(321, '\0');
        for (int s = 0; s < 3; s++)
            row[1 + random() % 320] = char(1 + random() % 255);
        for (int copy = 0; copy < 3; copy++)
            rows += row;
    }
    std::string edges;
    // Deflate's longest match is 258 bytes: after one literal, a run of 259 leaves exactly one
    // such match and 517 leaves two.
    for (size_t n : {0, 1, 2, 3, 257, 258, 259, 516, 517})
        edges += std::string(n, 'e') + 'x';
    // The size test takes the picture's rows as entry 4, so keep the order.
    return {
        {"empty", "", 0},
        {"one_byte", "a", 0},
        {"noise", noise, 0},
        {"runs", runs, 0},
        {"rows_of_a_picture", rows, 321},
        {"runs_at_the_longest_match", edges, 0},
        {"rows_longer_than_the_window", std::string(40000, '\1') + std::string(40000, '\2'), 33000},
    };
}

struct Compressor {
    const char* name;
    void (*compress)(const unsigned char*, size_t, size_t, std::string&);
    size_t sparse_stars_at_most;  // bytes for the rows of a picture below
};

void PrintTo(const Compressor& c, std::ostream* os) { *os << c.name; }

class Deflate : public ::testing::TestWithParam<Compressor> {};

TEST_P(Deflate, ZlibReadsBackExactlyWhatWasCompressed)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string stream = "kept";
        GetParam().compress(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), c.row_bytes,
                            stream);
        ASSERT_EQ(stream.substr(0, 4), "kept");  // appended
        EXPECT_EQ(inflated(stream.substr(4), c.data.size()), c.data);
    }
}

TEST_P(Deflate, APictureOfSparseStarsPacksSmall)
{
    const Case rows = cases()[4];
    std::string stream;
    GetParam().compress(reinterpret_cast<const unsigned char*>(rows.data.data()), rows.data.size(), rows.row_bytes,
                        stream);
    // 192,600 bytes of 600 stars: a few bytes a star, a few a row.
    EXPECT_LT(stream.size(), GetParam().sparse_stars_at_most);
}

INSTANTIATE_TEST_SUITE_P(
    Compressors, Deflate,
    ::testing::Values(Compressor{"fixed_codes", pc::fixed_code_compress, 5000},
                      Compressor{"zlib_runs",
                                 [](const unsigned char* d, size_t n, size_t r, std::string& out) {
                                     pc::zlib_compress(d, n, r, pc::Packing::runs, out);
                                 },
                                 5000},
                      // Each row three times: found at a row's distance.
                      Compressor{"zlib_smallest",
                                 [](const unsigned char* d, size_t n, size_t r, std::string& out) {
                                     pc::zlib_compress(d, n, r, pc::Packing::smallest, out);
                                 },
                                 3500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Deflate, Crc32IsTheOnePngAndZipUse)
{
    const std::string check = "123456789";
    EXPECT_EQ(pc::crc32_of(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
    // Continued in two parts, the same.
    const uint32_t first = pc::crc32_of(reinterpret_cast<const unsigned char*>(check.data()), 4);
    // Passing the first four bytes' CRC continues it over the other five.
    EXPECT_EQ(pc::crc32_of(reinterpret_cast<const unsigned char*>(check.data()) + 4, 5, first), 0xCBF43926u);
}

}  // namespace
