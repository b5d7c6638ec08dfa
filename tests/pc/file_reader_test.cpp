// Byte input and the number reader the catalogue loader reads through.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "io/file_reader.h"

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

namespace {

// The fast readers' limits (one space, seven digits, one point, white space
// behind, the buffer's end) from both sides: every form reads as strtof
// reads it and leaves the same byte, whichever reader takes it.
TEST(ReadFloat, FormsAtTheFastReadersLimitsReadAsStrtof)
{
    struct Case {
        const char* text;  // the number, then what follows it
        int number_length;
    } cases[] = {{"1234567 ", 7},  {"12345678 ", 8},  {"-123.456 ", 8}, {"-1234.567 ", 9}, {"123.4567\r", 8},
                 {"\t1.5 ", 4},    {"  1.5 ", 5},     {"1.2.3 ", 3},    {"-.5 ", 3},       {"+5\n", 2},
                 {"5. ", 2},       {"5.# ", 2},       {"1.5e3 ", 5},    {"1.5E\r", 4},     {"1.5,2 ", 3},
                 {"0000000.5 ", 9}, {"00000001 ", 8}, {"9.999999 ", 8}, {"16777216 ", 8},  {"1677721.6 ", 9},
                 {"-0.000 ", 6},   {"7/2 ", 1},       {"1.5\x1a", 3},   {"3.871\x7f", 5},  {"2.5\x80 ", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string number(c.text, size_t(c.number_length));
        const float expected = std::strtof(number.c_str(), nullptr);
        const int next = (unsigned char)c.text[c.number_length];
        // Alone (the number at the file's end is read a byte at a time, with
        // what follows it) and amid many numbers (straight from the buffer).
        for (const std::string& before : {std::string(), std::string(1000, ' ') + "1 2 3 "}) {
            Text t(before + c.text + " 7");
            float v;
            for (int i = 0; !before.empty() && i < 3; i++)
                ASSERT_TRUE(t.in.read_float(v));
            ASSERT_TRUE(t.in.read_float(v));
            EXPECT_EQ(bits(v), bits(expected)) << v << " vs " << expected;
            EXPECT_EQ(t.in.get(), next);
        }
    }
}

// A byte pushed back that is not the one read comes before everything in
// the buffer, to the number readers too.
TEST(FileReader, APushedBackByteComesBeforeTheBuffer)
{
    Text t("12 34 56");
    EXPECT_EQ(t.in.get(), '1');
    t.in.unget('x');
    float v = 0;
    EXPECT_FALSE(t.in.read_float(v));
    EXPECT_EQ(t.in.get(), 'x');
    EXPECT_EQ(t.in.get(), '2');
    t.in.unget('9');
    int16_t n = 0;
    ASSERT_TRUE(t.in.read_int(n));
    EXPECT_EQ(n, 9);
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 34.0f);
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 56.0f);
}

// The same after a whole record was read at once: the byte pushed back
// comes before the numbers read ahead.
TEST(FileReader, APushedBackByteComesBeforeTheNumbersReadAhead)
{
    Text t("\n12 34 56 78\r\n");
    EXPECT_EQ(t.in.get(), '\n');  // the buffer filled
    float v = 0;
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 12.0f);
    t.in.unget('x');
    EXPECT_FALSE(t.in.read_float(v));
    EXPECT_EQ(t.in.get(), 'x');
    t.in.unget('9');
    int16_t n = 0;
    ASSERT_TRUE(t.in.read_int(n));
    EXPECT_EQ(n, 9);
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 34.0f);
    ASSERT_TRUE(t.in.read_float(v));
    EXPECT_EQ(v, 56.0f);
    ASSERT_TRUE(t.in.read_int(n));
    EXPECT_EQ(n, 78);
}

// The conversion both readers make of short numbers, against the float
// division it stands for, which IEEE rounds correctly: every mantissa up to
// 2^24, every count of fraction digits, both signs.
TEST(ExactQuotient, EveryShortNumberRoundsAsTheFloatDivision)
{
    const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    long differ = 0;
    for (int digits = 0; digits <= 7; digits++)
        for (uint32_t m = 0; m <= (1u << 24); m++) {
            const uint32_t quotient = bits(float(m) / powers[digits]);
            differ += bits(pc::exact_quotient(m, digits, false)) != quotient;
            differ += bits(pc::exact_quotient(m, digits, true)) != (quotient ^ 0x80000000u);
        }
    EXPECT_EQ(differ, 0);
}

// Which bytes are digits and points, 16 at a time, on this processor and
// the portable way, against the bytes one by one: every byte value at every
// place, and windows of bytes from a catalogue's alphabet.
TEST(DigitsAndPoints, BothWaysFindTheDigitsAndPointsOfEveryByte)
{
    auto check = [](const unsigned char* w) {
        unsigned digits = 0, points = 0;
        for (int i = 0; i < 16; i++) {
            digits |= unsigned(pc::is_digit(w[i])) << i;
            points |= unsigned(w[i] == '.') << i;
        }
        const pc::DigitsAndPoints fast = pc::digits_and_points(w), portable = pc::digits_and_points_portably(w);
        return fast.digits == digits && fast.points == points && portable.digits == digits &&
               portable.points == points;
    };
    unsigned char w[16];
    for (int place = 0; place < 16; place++)
        for (int b = 0; b < 256; b++) {
            std::memset(w, '5', sizeof w);
            w[place] = (unsigned char)b;
            ASSERT_TRUE(check(w)) << "byte " << b << " at " << place;
        }
    std::mt19937 random(16);
    const char alphabet[] = "0123456789.-+ \t\r\n/:#e\x80\xff";
    for (int i = 0; i < 20000; i++) {
        for (unsigned char& c : w)
            c = (unsigned char)alphabet[random() % (sizeof alphabet - 1)];
        ASSERT_TRUE(check(w));
    }
}

// The count of lines over many refills of the buffer, with CR, LF and CR LF
// line ends (a CR LF pair split by the refill too): read again from a
// regular file when asked, counted buffer by buffer from a pipe.
TEST(FileReader, CountsLinesOverRefillsFromFilesAndPipes)
{
    std::string text;
    std::vector<long> line_at;  // the line of each byte
    std::mt19937 random(3);
    long line = 1;
    const char* const ends[] = {"\r\n", "\n", "\r"};
    while (text.size() < 200000) {
        // A CR LF pair across the first refill, at 64 KiB.
        const std::string end = text.size() + 40 > 65535 && text.size() < 65536 ? std::string(65535 - text.size(), 'x') + "\r\n"
                                                                               : std::string(random() % 30, 'x') + ends[random() % 3];
        for (char c : end) {
            text += c;
            line_at.push_back(line);
            if (c == '\r' || (c == '\n' && (text.size() < 2 || text[text.size() - 2] != '\r')))
                line++;
        }
    }
    ASSERT_EQ(text.compare(65535, 2, "\r\n"), 0);
    auto read_through = [&](pc::FileReader& in) {
        for (size_t i = 0; i < text.size(); i++) {
            if (i % 997 == 0 || (i >= 65530 && i < 65540)) {
                ASSERT_EQ(in.line(), line_at[i]) << "at byte " << i;
            }
            ASSERT_EQ(in.get(), (unsigned char)text[i]);
        }
        EXPECT_EQ(in.get(), pc::FileReader::end);
        EXPECT_EQ(in.line(), line);
    };
    {
        Text file(text);
        read_through(file.in);
    }
    int ends_of_pipe[2];
    ASSERT_EQ(pipe(ends_of_pipe), 0);
    pc::FileReader from_pipe;
    ASSERT_TRUE(from_pipe.open(("/proc/self/fd/" + std::to_string(ends_of_pipe[0])).c_str()));
    close(ends_of_pipe[0]);
    std::thread writer([&] {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(ends_of_pipe[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(ends_of_pipe[1]);
    });
    read_through(from_pipe);
    writer.join();
}

// The bytes a reader gives until it ends, and whether it failed.
struct ReadToTheEnd {
    long long bytes = 0;
    bool failed = false;
};

ReadToTheEnd read_to_the_end(pc::FileReader& in)
{
    ReadToTheEnd r;
    while (in.get() != pc::FileReader::end)
        r.bytes++;
    r.failed = in.failed();
    return r;
}

// An input that may never end (/dev/zero: one endless line) fails once a
// line runs past the longest; lines just within it, from a pipe, are read.
TEST(FileReader, AnEndlessLineFailsAsAReadWould)
{
    pc::FileReader zeros;
    ASSERT_TRUE(zeros.open("/dev/zero"));
    const ReadToTheEnd z = read_to_the_end(zeros);
    EXPECT_TRUE(z.failed);
    EXPECT_LE(z.bytes, pc::FileReader::longest_line);

    // Two lines of the longest length, each of zero bytes, the first ended
    // by LF, the second by the pipe's end; then one of a byte more.
    for (const long long extra : {0, 1}) {
        SCOPED_TRACE(extra);
        const long long line = pc::FileReader::longest_line;
        std::string text(size_t(line), '\0');
        text += '\n';
        text += std::string(size_t(line + extra), '\0');
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pc::FileReader from_pipe;
        ASSERT_TRUE(from_pipe.open(("/proc/self/fd/" + std::to_string(ends[0])).c_str()));
        close(ends[0]);
        std::thread writer([&] {
            for (size_t done = 0; done < text.size();) {
                const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
                if (n <= 0)
                    break;  // the reader gave up
                done += size_t(n);
            }
            close(ends[1]);
        });
        const ReadToTheEnd p = read_to_the_end(from_pipe);
        // (The line runs past the longest only with its last byte: the
        // writer has written all by then.)
        writer.join();
        EXPECT_EQ(p.failed, extra > 0);
        if (extra == 0) {
            EXPECT_EQ(p.bytes, (long long)text.size());
        }
    }

    // A regular file always ends: its lines are read however long.
    Text file(std::string(size_t(pc::FileReader::longest_line) + 70000, '\0'));
    const ReadToTheEnd f = read_to_the_end(file.in);
    EXPECT_FALSE(f.failed);
    EXPECT_EQ(f.bytes, pc::FileReader::longest_line + 70000);
}

// A catalogue of records in every form near the limits of reading a record
// at once: signs, numbers of up to nine bytes, points, exponents, text after
// a number, tabs and other bytes between numbers, records of up to 33 bytes,
// three or five numbers on a line, comment lines, every line end; more than
// a buffer's worth, so that records cross the refill.
std::string records_of_every_form()
{
    std::mt19937 random(31);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; i++)
            d += char('0' + random() % 10);
        return d;
    };
    auto number = [&](bool integer) {
        std::string n = chance(40) ? (chance(80) ? "-" : "+") : "";
        const int whole = int(random() % (chance(10) ? 9 : 5));
        n += digits(whole);
        if (!integer || chance(5)) {
            if (chance(90))
                n += '.';
            n += digits(int(random() % (chance(10) ? 9 : 5)));
        }
        if (chance(2))
            n += chance(50) ? "e5" : ".5";
        if (chance(2))
            n += chance(50) ? "x" : "/";
        return n;
    };
    const char* const gaps[] = {" ", " ", " ", " ", " ", " ", "  ", "\t", " \t", "\x80", "\x01", "/"};
    const char* const ends[] = {"\r\n", "\r\n", "\n", "\r", " \r\n", "\t\n"};
    std::string text = "#Every form\r\n";
    // At the window's end: the record's last blank the 32nd byte, the 33rd,
    // and a number that goes on past the 32nd.
    text += "-900.000 -900.000 -900.000 1200\r\n-900.000 -900.000 -900.000 -1200\r\n";
    text += "-900.000 -900.000 -900.000 -12345\r\n-900.000 -900.000 -900.00 -12345\r\n";
    text += "-1234.567 1234.567 -123456 7\n+.5 -5. +0 -0\n1 2 3 4\r";
    while (text.size() < 70000) {
        if (chance(2)) {
            text += "# note\r\n";
            continue;
        }
        const int count = chance(3) ? 3 : chance(3) ? 5 : 4;
        for (int i = 0; i < count; i++) {
            text += number(i == 3);
            text += i + 1 < count ? gaps[chance(90) ? 0 : random() % 12] : ends[random() % 6];
        }
    }
    return text;
}

// What the reads of a catalogue give, one entry a read: as the loader
// reads (separators, three floats, an integer), with now and then an
// integer where a float is or the other way round, or a byte read and put back.
std::vector<std::string> reads_of(const std::string& text, bool records)
{
    pc::FileReader::read_records(records);
    Text t(text);
    std::mt19937 order(7);
    std::vector<std::string> reads;
    char entry[64];
    for (;;) {
        int c;
        do
            c = t.in.get();
        while (c == '\r' || c == '\n' || c == ' ');
        if (c == pc::FileReader::end)
            break;
        t.in.unget(c);
        for (int i = 0; i < 4; i++) {
            const bool as_int = (i == 3) != (order() % 20 == 0);
            bool ok;
            if (as_int) {
                int16_t v = 0;
                ok = t.in.read_int(v);
                std::snprintf(entry, sizeof entry, "i %d %d", ok, v);
            } else {
                float v = 0;
                ok = t.in.read_float(v);
                std::snprintf(entry, sizeof entry, "f %d %08x", ok, unsigned(bits(v)));
            }
            reads.push_back(entry);
            if (order() % 50 == 0) {
                const int next = t.in.get();
                t.in.unget(next);
                reads.push_back("next " + std::to_string(next));
            }
            if (!ok) {
                reads.push_back("stop " + std::to_string(t.in.get()));
                break;
            }
        }
    }
    return reads;
}

// A read that begins just behind a sign (the sign taken already, as the
// loader may leave it after a line it could not read) reads the number
// from there, without the sign, whichever way it reads.
TEST(ReadRecord, ASignAlreadyTakenIsNotTheFirstNumbers)
{
    const struct {
        const char* text;
        float first;
    } cases[] = {
        {"\n-.7 1 2 3\r\n", 0.7f},
        {"\n-7 1 2 3\r\n", 7.0f},
        {"\n+.5 1 2 3\r\n", 0.5f},
        {"\n,5 1 2 3\r\n", 5.0f},
    };
    for (const bool records : {false, true}) {
        pc::FileReader::read_records(records);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text + 1, 3) + (records ? ", records" : ", numbers"));
            Text t(c.text);
            EXPECT_EQ(t.in.get(), '\n');  // the buffer filled
            t.in.get();                   // the sign taken
            float v = 0;
            ASSERT_TRUE(t.in.read_float(v));
            EXPECT_EQ(bits(v), bits(c.first));
            ASSERT_TRUE(t.in.read_float(v));
            EXPECT_EQ(v, 1.0f);
        }
    }
    pc::FileReader::read_records(true);
}

// Whole records read at once (where the processor can) against the same
// bytes read number by number: every read's result and value, bit for bit,
// and the bytes after them the same.
TEST(ReadRecord, ReadsWhatTheNumberReadersRead)
{
    pc::FileReader::read_records(true);
    if (!pc::FileReader::reading_records())
        GTEST_SKIP() << "this processor reads number by number only";
    const std::string records = records_of_every_form();
    // Behind 0 to 40 line ends, so that the refill falls at every byte of a
    // record, and of the longest records.
    for (int before = 0; before <= 40; before++) {
        SCOPED_TRACE(before);
        const std::string text = std::string(size_t(before), '\n') + records;
        const std::vector<std::string> by_number = reads_of(text, false);
        const std::vector<std::string> by_record = reads_of(text, true);
        ASSERT_GT(by_number.size(), 10000u);
        for (size_t i = 0; i < std::min(by_number.size(), by_record.size()); i++)
            ASSERT_EQ(by_record[i], by_number[i]) << "read " << i;
        ASSERT_EQ(by_record.size(), by_number.size());
    }
}

}  // namespace
