// The catalogue loader: what it reads, what it samples, what it prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "double/pc_double.h"
#include "support/scratch.h"
#include "program/viewer.h"

namespace {

// Marks an entry that was not written. The loader multiplies coordinates by 1000, so a record
// would need -0.009 three times to look like it.
const bod sentinel = {-9, -9, -9};

// Compares bytes, not numbers, so 0 and -0 differ and an entry counts as untouched only if its
// bits are unchanged.
bool same(const bod& a, const bod& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Load {
    std::string name;
    // The number of records read, not of table entries filled: nine records at the default step
    // give 9 here and one entry.
    int16_t result;
    std::string console;  // what followed the loading message
    std::vector<bod> table;
    bool guard_intact;
};

using test_support::Scratch;

// The catalogue talvex.dat in the scratch directory, holding these bytes.
std::string catalogue_file(const Scratch& scratch, const std::string& bytes)
{
    scratch.write("talvex.dat", bytes);
    return scratch.file("talvex.dat");
}

// Loads name into a table of pocet entries with a guard entry on each side.
Load load_file(const std::string& name, int16_t pocet = 2000, int16_t krok = 8)
{
    // Must come before the load: the console text is read from the shared state afterwards and may
    // hold only what this load printed.
    pc_double::reset();
    // A capacity of 0 or less still gets one real entry, so a test can show that the loader left
    // it alone.
    const int size = pocet > 0 ? pocet : 1;
    std::vector<bod> guarded(size_t(size) + 2, sentinel);
    // The loader gets the address behind the front guard, so a write at index -1 or at index pocet
    // hits a guard entry and not foreign memory.
    const int16_t result = nacti(guarded.data() + 1, (const unsigned char*)name.c_str(), pocet, krok);
    const std::string opening = "Nacitam ze souboru: " + name + "\n\n\n";
    std::string console = pc_double::state().console;
    // This has to be EXPECT, as the ASSERT macros work only in functions that return void.
    EXPECT_EQ(console.substr(0, opening.size()), opening);
    // The min keeps substr from throwing when the console holds less than the opening; the check
    // above has then already reported the difference.
    console = console.substr(std::min(opening.size(), console.size()));
    const bool guard = same(guarded.front(), sentinel) && same(guarded.back(), sentinel);
    return {name, result, console, std::vector<bod>(guarded.begin() + 1, guarded.end() - 1), guard};
}

Load load(const std::string& bytes, int16_t pocet = 2000, int16_t krok = 8)
{
    // The scratch directory has to live until load_file has returned, since the catalogue is read
    // from it.
    Scratch scratch;
    return load_file(catalogue_file(scratch, bytes), pocet, krok);
}

// Writes records from to to, one a line, with their own number as the first value. Record 9 is "9
// 2.5 -0 4" and loads as 9000, 2500, 0, so x / 1000 tells which record an entry came from.
std::string records(int from, int to)
{
    std::string text;
    for (int n = from; n <= to; n++)
        text += std::to_string(n) + " " + std::to_string(n % 7) + ".5 -" + std::to_string(n % 3) + " 4\r\n";
    return text;
}

// At the default step of 8 the first eight records are passed over, so the record given as ninth
// becomes entry 0.
std::string eight_then(const std::string& ninth) { return records(1, 8) + ninth; }

// Counts the entries up to the first untouched one, then requires the rest to be untouched too, so
// a gap in the table is a failure and not just a smaller count.
int filled(const Load& l)
{
    int n = 0;
    while (n < int(l.table.size()) && !same(l.table[size_t(n)], sentinel))
        n++;
    for (size_t i = size_t(n); i < l.table.size(); i++)
        EXPECT_TRUE(same(l.table[i], sentinel)) << "entry " << i << " written after a gap";
    return n;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string console;  // after the loading message
    // Counts complete records, sampled or not, so it is often above filled.
    int result;
    int filled;
    bod first;  // entry 0, when filled
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Catalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Catalogue, LoadsPrintsAndSamples)
{
    const Case& c = GetParam();
    const Load l = load(c.bytes);
    EXPECT_EQ(l.console, c.console);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(filled(l), c.filled);
    EXPECT_TRUE(l.guard_intact);
    if (c.filled > 0) {
        EXPECT_FLOAT_EQ(l.table[0].x, c.first.x);
        EXPECT_FLOAT_EQ(l.table[0].y, c.first.y);
        EXPECT_FLOAT_EQ(l.table[0].z, c.first.z);
    }
}

const std::string title256(256, 't');

INSTANTIATE_TEST_SUITE_P(
    Files, Catalogue,
    ::testing::Values(
        Case{"empty", "", "", 0, 0, {}},
        Case{"title_only", "#Hvezdy blizko Slunce\r\n", "Hvezdy blizko Slunce\n", 0, 0, {}},
        Case{"comments_only", "#T\r\n# a\r\n# b\r\n", "T\n..", 0, 0, {}},
        Case{"first_line_a_record", eight_then("12.25 -3 0.001 5\r\n"), "", 9, 1, {12250, -3000, 1}},
        Case{"second_top_line_is_a_comment", "#T\r\n#c\r\n" + eight_then("9 9 9 9\r\n"), "T\n.", 9, 1,
             {9000, 9000, 9000}},
        // Whatever the line ends, the title is the first line alone.
        Case{"cr_only_lines_end_the_title_as_cr_lf_do", "#A\r#B\r" + std::string("1 2 3 4\r"), "A\n.", 1,
             0, {}},
        Case{"lf_only_lines_end_the_title_as_cr_lf_do", "#A\n#B\n" + std::string("1 2 3 4\n"), "A\n.", 1,
             0, {}},
        Case{"lf_comment_in_the_body_ends_at_its_lf", "#T\n" + records(1, 8) + "# c\n9 8 7 6\n", "T\n.", 9, 1,
             {9000, 8000, 7000}},
        Case{"mixed_line_ends_each_end_one_line", "#T\r\n#a\n#b\r#c\r\n" + records(1, 9), "T\n...", 9, 1,
             {9000, 2500, 0}},
        Case{"title_of_300_characters_with_lf", "#" + title256 + "x#" + std::string(42, 'u') + "\n",
             title256 + "\n" + std::string(42, 'u') + "\n", 0, 0, {}},
        Case{"nine_records_fill_one_entry", records(1, 9), "", 9, 1, {9000, 2500, 0}},
        Case{"eight_records_fill_none", records(1, 8), "", 8, 0, {}},
        Case{"trailing_blank_lines_and_comment", records(1, 9) + "\r\n\r\n# konec\r\n", ".", 9, 1,
             {9000, 2500, 0}},
        Case{"no_line_end_after_the_last_record", records(1, 8) + "9 1 2 3", "", 9, 1, {9000, 1000, 2000}},
        Case{"eight_numbers_on_one_line", records(1, 7) + "1 1 1 1 2 2 2 2\r\n", "", 9, 1,
             {2000, 2000, 2000}},
        Case{"one_record_on_four_lines", records(1, 8) + "5\r\n6\r\n7\r\n8\r\n", "", 9, 1,
             {5000, 6000, 7000}},
        Case{"comment_behind_a_record", records(1, 8) + "1 2 3 4 # pozn\r\n", ".", 9, 1,
             {1000, 2000, 3000}},
        Case{"tab_before_a_comment", records(1, 8) + "\t# pozn\r\n1 2 3 4\r\n", ".", 9, 1,
             {1000, 2000, 3000}},
        Case{"comment_cuts_a_record", records(1, 8) + "1 2 # pozn\r\n5 6 7 8\r\n", ".", 9, 1,
             {5000, 6000, 7000}},
        Case{"fourth_number_with_a_point", records(1, 7) + "1 2 3 4.5 6 7 8\r\n", "", 9, 1,
             {500, 6000, 7000}},
        Case{"number_forms", records(1, 8) + "+1.5e+2 -.5 1. -3\r\n", "", 9, 1, {150000, -500, 1000}},
        Case{"title_of_256_characters", "#" + title256 + "\r\n", title256 + "\n", 0, 0, {}},
        // Bytes 1-256 echoed, 257 dropped, 258 read as the start of a line.
        Case{"title_of_300_characters", "#" + title256 + "x#" + std::string(42, 'u') + "\r\n",
             title256 + "\n" + std::string(42, 'u') + "\n", 0, 0, {}},
        Case{"comment_without_cr_at_the_end", records(1, 9) + "# konec", ".", 9, 1, {9000, 2500, 0}},
        // Text where no number can begin: its line is skipped and reported.
        Case{"text_line_skipped", "#T\r\n" + records(1, 4) + "abc 1 2 3\r\n" + records(5, 9) + "x\r\n",
             "T\n\nChybnych radku vynechano: 2 (prvni z nich je radek 6)", 9, 1, {9000, 2500, 0}},
        Case{"hexadecimal_and_words_are_not_numbers", records(1, 8) + "0x10 1 2 3\r\ninf 1 2 3\r\n9 1 1 1\r\n",
             "\nChybnych radku vynechano: 2 (prvni z nich je radek 9)", 9, 1, {9000, 1000, 1000}},
        Case{"lone_sign_skips_its_line", records(1, 8) + "1 - 2 3\r\n9 1 1 1\r\n",
             "\nChybnych radku vynechano: 1 (prvni z nich je radek 9)", 9, 1, {9000, 1000, 1000}},
        Case{"end_of_text_mark_ends_the_data", records(1, 9) + "\x1a", "", 9, 1, {9000, 2500, 0}},
        Case{"fourth_number_beyond_16_bits", records(1, 8) + "1 2 3 99999999999999999999\r\n", "", 9, 1,
             {1000, 2000, 3000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, MissingFileIsReportedAndTheTableUntouched)
{
    Scratch scratch;
    // The message is the same for a capacity of 0, so opening the file comes before the check of
    // the capacity.
    for (int16_t pocet : {2000, 0}) {
        const Load l = load_file(scratch.file("none.dat"), pocet);
        EXPECT_EQ(l.console, "Chyba pri otevirani souboru " + l.name);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(filled(l), 0);
    }
}

TEST(Loader, ADirectoryIsNoCatalogue)
{
    Scratch scratch;
    const std::string dir = scratch.path();
    const Load l = load_file(dir);
    // On Linux fopen can open a directory for reading and only the read fails; the message
    // expected here is still the one for opening.
    EXPECT_EQ(l.console, "Chyba pri otevirani souboru " + dir);
    EXPECT_EQ(l.result, 0);
}

TEST(Loader, AFileThatCannotBeReadIsNoCatalogue)
{
    // Reading this process's memory at offset 0 fails with an I/O error.
    const Load l = load_file("/proc/self/mem");
    // A failed read has its own wording and starts with a line end, unlike a failed open.
    EXPECT_EQ(l.console, "\nChyba pri cteni souboru /proc/self/mem");
    EXPECT_EQ(l.result, 0);
}

// A catalogue that is /dev/zero (through a link) is one endless line: the
// load ends, as a read that failed.
TEST(Loader, AnEndlessInputIsAReadError)
{
    Scratch scratch;
    const std::string link = scratch.file("talvex.dat");
    // Without the link the load would meet a missing file and test something else, so the test
    // stops here if it cannot be made.
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    const Load l = load_file(link);
    EXPECT_EQ(l.console, "\nChyba pri cteni souboru " + l.name);
    EXPECT_EQ(l.result, 0);
}

TEST(Loader, CapacityBelowOneIsReported)
{
    for (int16_t pocet : {0, -5}) {
        // Twenty records would be enough for two entries, the 9th and the 17th, so the untouched
        // table is owed to the capacity and not to a short catalogue.
        const Load l = load(records(1, 20), pocet);
        EXPECT_EQ(l.console, "Spatne zadana velikost pole");
        EXPECT_EQ(l.result, 0);
        EXPECT_TRUE(l.guard_intact);
        EXPECT_TRUE(same(l.table[0], sentinel));
    }
}

TEST(Loader, FullTableEndsAtTheOriginOnlyWhenMoreRecordsFollow)
{
    // 8 x 2000 records fill all but the last entry.
    Load l = load(records(1, 16000));
    EXPECT_EQ(l.result, 16000);
    EXPECT_EQ(filled(l), 1999);
    // Entry i holds record 8 * i + 9, so entry 1998 holds record 15993. The next sample would be
    // record 16001, which this catalogue does not have.
    EXPECT_FLOAT_EQ(l.table[1998].x, (8.0f * 1998 + 9) * 1000);
    EXPECT_TRUE(l.guard_intact);

    // One more fills the last entry, which is then set to the origin.
    l = load(records(1, 16001));
    EXPECT_EQ(l.result, 16001);
    // The origin is not the sentinel, so the overwritten last entry still counts as filled.
    EXPECT_EQ(filled(l), 2000);
    EXPECT_TRUE(same(l.table[1999], bod{0, 0, 0}));
    EXPECT_FLOAT_EQ(l.table[1998].x, (8.0f * 1998 + 9) * 1000);
    EXPECT_TRUE(l.guard_intact);
}

TEST(Loader, SamplingSteps)
{
    // A step of 0 or less takes each record. From 1 upwards that many records are skipped before
    // each entry, so entry i holds record krok * (i + 1) + 1: step 2 gives 3 and 5, and step 5
    // would need a sixth record.
    struct Step {
        int16_t krok;
        std::vector<float> first_x;  // x / 1000 of the entries filled
    } steps[] = {
        {0, {1, 2, 3, 4, 5}},
        {-3, {1, 2, 3, 4, 5}},
        {1, {2, 3, 4, 5}},
        {2, {3, 5}},
        {5, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.krok);
        // Ten entries for five records, so a full table cannot affect the result.
        const Load l = load(records(1, 5), 10, s.krok);
        EXPECT_EQ(l.result, 5);
        // Stops on a wrong count, so the loop below reads only entries that were filled.
        ASSERT_EQ(filled(l), int(s.first_x.size()));
        for (size_t i = 0; i < s.first_x.size(); i++)
            EXPECT_FLOAT_EQ(l.table[i].x, s.first_x[i] * 1000);
    }
}

TEST(Loader, CountsStopAt32767AndNothingOutsideTheTableIsWritten)
{
    const std::string many = records(1, 40000);
    struct Limits {
        int16_t pocet, krok;
        // Follows from the count stopping at 32767. Step 0 fills one entry per record; step 1
        // starts at record 2 and fills one fewer; the last row would take its first sample from
        // record 32768, which is never reached.
        int filled;
    } cases[] = {{32767, 0, 32767}, {32767, 1, 32766}, {2000, 8, 2000}, {1, 32767, 0}};
    for (const Limits& c : cases) {
        SCOPED_TRACE(c.krok);
        const Load l = load(many, c.pocet, c.krok);
        // The largest int16_t. With 40000 records in the file, a count that went on would no
        // longer fit the result.
        EXPECT_EQ(l.result, 32767);
        EXPECT_TRUE(l.guard_intact);
        EXPECT_EQ(filled(l), c.filled);
    }
}

// The same catalogue as a DOS editor (CR LF), a Unix one (LF) and the old
// Macintosh (CR) write it.
std::string in_form(const std::string& crlf, const std::string& line_end)
{
    std::string out;
    for (size_t i = 0; i < crlf.size(); i++) {
        // compare looks at no more than what is left of the string, so the last byte needs no
        // check of its own. A pair is replaced as one, and the extra step of i passes its LF.
        if (crlf.compare(i, 2, "\r\n") == 0) {
            out += line_end;
            i++;
        } else
            out += crlf[i];
    }
    return out;
}

TEST(Loader, LineEndsOfEveryEditorReadTheSame)
{
    // A title, the column line, comments in the body and behind a record, a
    // record over two lines and a line of text that is skipped: 400 records.
    std::string crlf = "#Hvezdy\r\n# x y z h\r\n" + records(1, 150) + "# druha cast\r\n" + records(151, 200) +
                       "201 1\r\n2 3\r\n" + records(202, 300) + "301 1 2 3 # pozn\r\nnic\r\n" +
                       records(302, 400) + "# konec\r\n";
    const Load dos = load(crlf);
    // Exactly what this catalogue always gave.
    EXPECT_EQ(dos.console, "Hvezdy\n....\nChybnych radku vynechano: 1 (prvni z nich je radek 306)");
    // 150 + 50 records, number 201 on two lines, 202 to 300, number 301 and 302 to 400 make 400.
    // The four dots stand for the column line, the two comment lines and the comment behind record
    // 301.
    EXPECT_EQ(dos.result, 400);
    EXPECT_EQ(filled(dos), 49);
    // The last entry is number 48 and holds record 8 * 48 + 9 = 393; the next would be 401.
    EXPECT_FLOAT_EQ(dos.table[48].x, 393000);
    for (const char* end : {"\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
        const Load other = load(in_form(crlf, end));
        EXPECT_EQ(other.console, dos.console);
        EXPECT_EQ(other.result, 400);
        // memcmp below reads dos.table.size() entries from both tables, so the sizes must agree
        // first.
        ASSERT_EQ(other.table.size(), dos.table.size());
        // Covers the whole table, so the entries left at the sentinel have to match as well as the
        // loaded ones.
        EXPECT_EQ(std::memcmp(other.table.data(), dos.table.data(), dos.table.size() * sizeof(bod)), 0);
        EXPECT_TRUE(other.guard_intact);
    }
}

TEST(Loader, CoordinatesBeyondTheFloatRangeBecomeInfinities)
{
    // The factor of 1000 comes before the conversion to float is judged: 1e36 becomes 1e39, above
    // the float limit of about 3.4e38, and turns into infinity. 1e-60 becomes 1e-57, below the
    // smallest float, and turns into 0. The record is still counted and stored.
    const Load l = load(records(1, 8) + "1e36 -1e39 1e-60 7\r\n");
    EXPECT_EQ(l.result, 9);
    ASSERT_EQ(filled(l), 1);
    EXPECT_EQ(l.table[0].x, INFINITY);
    EXPECT_EQ(l.table[0].y, -INFINITY);
    EXPECT_EQ(l.table[0].z, 0.0f);
}

}  // namespace
