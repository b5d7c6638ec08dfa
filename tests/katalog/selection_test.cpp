// Which stars the converter keeps and in what order; and CSV fields.
#include <gtest/gtest.h>

#include <limits>

#include "katalog/formats/csv_fields.h"
#include "katalog/stars/selection.h"

using namespace katalog;

namespace {

// Stars told apart by their line numbers: (line, distance, magnitude).
std::vector<Star> sample_stars()
{
    const struct {
        long line;
        double distance, magnitude;
    } rows[] = {{1, 10, 5.0}, {2, 1000, 3.0}, {3, 5, 5.0},  {4, 1000.5, 1.0},
                {5, 50, -1.0}, {6, 2, 5.0},   {7, 999, 3.0}, {8, 0, -26.7}};
    std::vector<Star> stars;
    for (const auto& r : rows) {
        // A star at distance 0 gets an infinite parallax instead of a division by zero, so it
        // passes every least-parallax limit.
        const double parallax =
            r.distance > 0 ? 1000.0 / r.distance : std::numeric_limits<double>::infinity();
        stars.push_back(Star{0, 0, 0, r.distance, parallax, r.magnitude, r.line});
    }
    return stars;
}

struct SelectionCase {
    const char* what;
    Selection selection;
    std::vector<long> lines;  // the stars kept, in order
};

// As a distance limit, infinity lets every finite distance through.
constexpr double any = std::numeric_limits<double>::infinity();

// Each selection gives the greatest distance, the least parallax and the greatest count, then the
// order if it is not brightest first. Both limits include equality: 10 pc keeps star 1, 999 pc
// keeps star 7. The count cuts after sorting: within 999 pc the nearest are 8, 6, 3, 1, 5, 7, and
// four leaves 8, 6, 3, 1.
const SelectionCase selection_cases[] = {
    // Brightest first; equal magnitudes (3.0: 2, 7; 5.0: 1, 3, 6) in input order.
    {"all", {any, 0, most_records}, {8, 5, 4, 2, 7, 1, 3, 6}},
    {"the three brightest", {any, 0, 3}, {8, 5, 4}},
    {"parallax of at least 1 mas", {any, 1.0, most_records}, {8, 5, 2, 7, 1, 3, 6}},
    {"within 10 pc", {10, 0, most_records}, {8, 1, 3, 6}},
    {"within 999 pc", {999, 0, most_records}, {8, 5, 7, 1, 3, 6}},
    // Nearest first: 0, 2, 5, 10, 50, 999, 1000, 1000.5 pc.
    {"nearest first", {any, 0, most_records, Order::nearest}, {8, 6, 3, 1, 5, 7, 2, 4}},
    {"the three nearest", {any, 0, 3, Order::nearest}, {8, 6, 3}},
    {"nearest within 999 pc, four", {999, 0, 4, Order::nearest}, {8, 6, 3, 1}},
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.what; }

class Selecting : public testing::TestWithParam<SelectionCase> {};

TEST_P(Selecting, KeepsTheseInThisOrder)
{
    const SelectionCase& c = GetParam();
    std::vector<long> lines;
    for (const Star& s : select_stars(sample_stars(), c.selection))
        lines.push_back(s.line);
    // Comparing whole vectors catches a missing, extra or misplaced star alike.
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Limits, Selecting, testing::ValuesIn(selection_cases));

struct CsvCase {
    const char* line;
    bool ok;
    std::vector<std::string> fields;
    char delimiter = ',';
};

const CsvCase csv_cases[] = {
    {"a,b,,d", true, {"a", "b", "", "d"}},
    {"\"Jedna, s carkou\",2", true, {"Jedna, s carkou", "2"}},
    {"\"rekl \"\"ahoj\"\"\" , 3", true, {"rekl \"ahoj\"", " 3"}},
    {"x,", true, {"x", ""}},
    // Long enough for the 16-byte comma search, with a field across its blocks.
    {"0123456789,abcdefghijklmnopqrstuvwxyz,,7", true,
     {"0123456789", "abcdefghijklmnopqrstuvwxyz", "", "7"}},
    {"\"open,1", false, {}},
    {"\"closed\"text,1", false, {}},
    // Separated by spaces, as Astropy writes ECSV: runs of spaces are one
    // separator, "" is an empty field, and quotes keep spaces in.
    {"4295806724 30.0 \"\" \"\" 12.0 \"Gaia DR3 5\"", true,
     {"4295806724", "30.0", "", "", "12.0", "Gaia DR3 5"}, ' '},
    {"  a   b  ", true, {"a", "b"}, ' '},
    {"\"say \"\"hi\"\"\" nan", true, {"say \"hi\"", "nan"}, ' '},
    {"a,b c", true, {"a,b", "c"}, ' '},
    {"\"open 1", false, {}, ' '},
    {"\"closed\"text 1", false, {}, ' '},
};

void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.line; }

class CsvLine : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvLine, Fields)
{
    const CsvCase& c = GetParam();
    std::vector<std::string_view> views;
    std::string unquoted;
    ASSERT_EQ(split_csv_line(c.line, views, unquoted, c.delimiter), c.ok);
    if (c.ok) {
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.fields);
    }
    // Cut after the first field only: the rest is left, and told.
    bool whole = true;
    if (c.ok && c.fields.size() > 1) {
        ASSERT_TRUE(split_csv_line(c.line, views, unquoted, 1, whole, c.delimiter));
        EXPECT_FALSE(whole);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(std::string(views[0]), c.fields[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Quoting, CsvLine, testing::ValuesIn(csv_cases));

}  // namespace
