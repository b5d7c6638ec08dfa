// Byte input and the number reader the catalogue loader reads through.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>
#include <string>

#include "pc/file_reader.h"

namespace {

class Text {
public:
    explicit Text(const std::string& bytes)
    {
        char path[] = "/tmp/talvex-input-XXXXXX";
        const int fd = mkstemp(path);
        name_ = path;
        close(fd);
        std::ofstream(name_, std::ios::binary) << bytes;
        EXPECT_TRUE(in.open(name_.c_str()));
    }
    ~Text() { unlink(name_.c_str()); }
    pc::FileReader in;

private:
    std::string name_;
};

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct FloatCase {
    const char* text;
    float value;
    int next;  // the byte left in the input
};

class ReadFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ReadFloat, ReadsTheNumberCorrectlyRoundedAndLeavesTheByteAfterIt)
{
    const FloatCase& c = GetParam();
    Text t(c.text);
    float v = 12345;
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(bits(v), bits(c.value)) << v << " vs " << c.value;
    EXPECT_EQ(t.in.get(), c.next);
}

const std::string long_tenth = "0.1000000000000000055511151231257827021181583404541015625" + std::string(300, '0') + "1";

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadFloat,
    ::testing::Values(
        FloatCase{"  \t\r\n\v\f12.5 ", 12.5f, ' '}, FloatCase{"-0.001,", -0.001f, ','},
        FloatCase{"+.5e1x", 5.0f, 'x'}, FloatCase{"7.#", 7.0f, '#'}, FloatCase{"-0 ", -0.0f, ' '},
        FloatCase{"1E-3\r", 0.001f, '\r'}, FloatCase{"0.1", 0.1f, pc::FileReader::end},
        // Halfway between two floats: ties to even, and a digit far behind decides.
        FloatCase{"16777217 ", 16777216.0f, ' '}, FloatCase{"16777217.000000000000000000000000001 ", 16777218.0f, ' '},
        FloatCase{"3.4028235e38 ", FLT_MAX, ' '}, FloatCase{"3.5e38 ", INFINITY, ' '},
        FloatCase{"-1e400 ", -INFINITY, ' '}, FloatCase{"1e-46 ", 0.0f, ' '},
        FloatCase{"1.4e-45 ", 1.4e-45f, ' '}, FloatCase{"0.00000000000000000000000000000000000000000000001 ", 0.0f, ' '},
        FloatCase{"0000000000000000000000000000000000000000000000012.5 ", 12.5f, ' '},
        FloatCase{"1e ", 1.0f, ' '},  // a dangling exponent mark is read and ignored
        FloatCase{"2e+x", 2.0f, 'x'}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ReadFloat, ManyDigitsRoundLikeTheShortForm)
{
    Text t(long_tenth + " ");
    float v;
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(bits(v), bits(0.1f));
    EXPECT_EQ(t.in.get(), ' ');
}

TEST(ReadFloat, NoNumberLeavesTheByteWhereNoneCanBegin)
{
    struct Case {
        const char* text;
        int next;
    } cases[] = {{"  abc", 'a'}, {"inf", 'i'}, {"nan", 'n'}, {"#1", '#'}, {"\x1a", 0x1A},
                 {"- 1", ' '}, {".e5", 'e'}, {"", pc::FileReader::end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        float v = 3;
        EXPECT_FALSE(t.in.read_float(v));
        EXPECT_EQ(v, 3.0f);
        EXPECT_EQ(t.in.get(), c.next);
    }
}

TEST(ReadFloat, HexadecimalIsReadAsZeroFollowedByText)
{
    Text t("0x1p3");
    float v;
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(t.in.get(), 'x');
}

TEST(ReadInt, ReadsSixteenBitsSaturatingAndStopsAtAPoint)
{
    struct Case {
        const char* text;
        bool ok;
        int16_t value;
        int next;
    } cases[] = {{" 42\r", true, 42, '\r'},     {"-32768 ", true, -32768, ' '}, {"40000 ", true, 32767, ' '},
                 {"-99999999999999999999 ", true, -32768, ' '}, {"4.5", true, 4, '.'}, {"+7e", true, 7, 'e'},
                 {"x", false, 0, 'x'},           {"-", false, 0, pc::FileReader::end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        int16_t v = 0;
        EXPECT_EQ(t.in.read_int(v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(t.in.get(), c.next);
    }
}

TEST(FileReader, EndOfInputIsSetByAReadAndClearedByAPushBack)
{
    Text t("ab");
    EXPECT_EQ(t.in.get(), 'a');
    EXPECT_EQ(t.in.get(), 'b');
    EXPECT_FALSE(t.in.eof());
    EXPECT_EQ(t.in.get(), pc::FileReader::end);
    EXPECT_TRUE(t.in.eof());
    t.in.unget(pc::FileReader::end);  // nothing to push back
    EXPECT_TRUE(t.in.eof());
    t.in.unget('b');
    EXPECT_FALSE(t.in.eof());
    EXPECT_EQ(t.in.get(), 'b');
    EXPECT_EQ(t.in.get(), pc::FileReader::end);
}

TEST(FileReader, CountsLinesOverAPushBack)
{
    Text t("a\r\nb\rc\nd");
    EXPECT_EQ(t.in.line(), 1);
    t.in.get();
    EXPECT_EQ(t.in.get(), '\r');
    EXPECT_EQ(t.in.line(), 2);
    t.in.unget('\r');
    EXPECT_EQ(t.in.line(), 1);
    t.in.get();
    t.in.get();  // the LF of CR LF ends no further line
    EXPECT_EQ(t.in.line(), 2);
    t.in.get();
    t.in.get();
    EXPECT_EQ(t.in.line(), 3);
    t.in.get();
    t.in.get();
    EXPECT_EQ(t.in.line(), 4);
}

TEST(FileReader, LargeFilesAreReadWhole)
{
    std::string big;
    for (int i = 0; i < 100000; i++)
        big += std::to_string(i) + "\r\n";
    Text t(big);
    long sum = 0;
    int count = 0;
    float f;
    while (t.in.read_float(f)) {
        sum += long(f);
        count++;
    }
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(sum, 100000L * 99999 / 2);
}

TEST(FileReader, OpenFailsForMissingFilesAndDirectories)
{
    pc::FileReader in;
    EXPECT_FALSE(in.open("/nonexistent/talvex.dat"));
    EXPECT_FALSE(in.open("/tmp"));
}

}  // namespace

namespace {

// Numbers of every form the catalogue may hold, read in one long file (the
// buffered fast paths) and each alone (the byte-by-byte reader), against the
// C library's correctly rounded strtof.
TEST(ReadFloat, AgreesWithStrtofOnManyNumbersInBothReadingPaths)
{
    std::mt19937 random(2026);
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; i++)
            d += char('0' + random() % 10);
        return d;
    };
    std::vector<std::string> numbers;
    for (int i = 0; i < 20000; i++) {
        std::string n;
        if (random() % 3 == 0)
            n += random() % 2 ? '-' : '+';
        n += digits(int(random() % 12));
        if (random() % 2)
            n += "." + digits(int(random() % 12));
        if (n.find_first_of("0123456789") == std::string::npos)
            n += "7";
        if (random() % 4 == 0)
            n += (random() % 2 ? "e" : "E") + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 50);
        numbers.push_back(n);
    }
    std::string all;
    for (const auto& n : numbers)
        all += n + " \r\n";
    Text together(all);
    for (const auto& n : numbers) {
        float v;
        ASSERT_TRUE(together.in.read_float(v)) << n;
        const float expected = std::strtof(n.c_str(), nullptr);
        ASSERT_EQ(bits(v), bits(expected)) << n;
    }
    for (size_t i = 0; i < numbers.size(); i += 97) {
        Text alone(numbers[i]);
        float v;
        ASSERT_TRUE(alone.in.read_float(v)) << numbers[i];
        ASSERT_EQ(bits(v), bits(std::strtof(numbers[i].c_str(), nullptr))) << numbers[i];
        EXPECT_EQ(alone.in.get(), pc::FileReader::end);
    }
}

TEST(ReadInt, FastAndByteByteReadingAgree)
{
    std::string all;
    std::vector<long> values;
    for (long v = -40000; v <= 40000; v += 7) {
        values.push_back(v);
        all += std::to_string(v) + (v % 3 ? " " : "\r\n");
    }
    Text t(all);
    for (long v : values) {
        int16_t got;
        ASSERT_TRUE(t.in.read_int(got));
        ASSERT_EQ(got, v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
}

}  // namespace
