// The text screen the window shows for the console: where the program's
// text lands in the 80 x 25 cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/core/text_console.h"

namespace {

using pc::TextConsole;

// A row as UTF-32 text without its trailing blanks.
std::u32string row_text(const TextConsole& c, int row)
{
    std::u32string s;
    for (int x = 0; x < TextConsole::columns; x++)
        s += c.at(x, row);
    // Only plain spaces are removed, so a space the program wrote at the end of a row cannot be
    // told from a cell that was never written.
    while (!s.empty() && s.back() == U' ')
        s.pop_back();
    return s;
}

struct ScreenCase {
    const char* name;
    std::string text;
    std::vector<std::u32string> rows;  // the top rows; all below are blank
    int cursor_column, cursor_row;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages in place
// of the raw bytes of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// The parametrised cases register under "Texts/Screen", so the plain TEST(Screen, ...) cases below
// can use the suite name Screen without a clash over the fixture class.
class Screen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screen, HoldsTheTextWhereAScreenShowsIt)
{
    const ScreenCase& c = GetParam();
    TextConsole console;
    console.write(c.text.data(), c.text.size());
    for (int row = 0; row < TextConsole::rows; row++) {
        // Rows beyond the list are compared with an empty string, so text that lands too low on
        // the screen fails the case too.
        const std::u32string expected = size_t(row) < c.rows.size() ? c.rows[size_t(row)] : U"";
        EXPECT_TRUE(row_text(console, row) == expected) << "row " << row;
    }
    EXPECT_EQ(console.cursor_column(), c.cursor_column);
    EXPECT_EQ(console.cursor_row(), c.cursor_row);
}

// Exactly one row wide, which puts the cursor in the state between filling the last column and
// wrapping.
const std::string full_line(80, 'a');

// Tabs go to the next multiple of 8: a is in column 0, b in 8, c in 16, and the cursor ends at 17.
// The control case gives its length of 8 bytes outright. High bytes count as UTF-8 only when they
// form a valid sequence: c4 9b is one letter, but c4 before db is a character of its own, and the
// overlong c0 af gives two.
INSTANTIATE_TEST_SUITE_P(
    Texts, Screen,
    ::testing::Values(
        ScreenCase{"report", "Nacitam ze souboru: talvex.dat\n\n\n#Hvezdy\n..\n\n\nNacteno: 2000 z 4000 hvezd\n\nautor",
                   {U"Nacitam ze souboru: talvex.dat", U"", U"", U"#Hvezdy", U"..", U"", U"",
                    U"Nacteno: 2000 z 4000 hvezd", U"", U"autor"},
                   5, 9},
        ScreenCase{"carriage_return_overwrites", "abcdef\rXY", {U"XYcdef"}, 2, 0},
        ScreenCase{"crlf_is_one_line_end", "ab\r\ncd", {U"ab", U"cd"}, 2, 1},
        ScreenCase{"tab_stops_every_8", "a\tb\tc", {U"a       b       c"}, 17, 0},
        ScreenCase{"backspace_steps_back", "abc\b\bX", {U"aXc"}, 2, 0},
        ScreenCase{"backspace_stops_at_the_left", "\b\bX", {U"X"}, 1, 0},
        ScreenCase{"control_bytes_show_as_question_marks", std::string("a\x01\x1b[2Jb\x7f", 8), {U"a??[2Jb?"}, 8, 0},
        // A full line leaves the cursor on it until the next character:
        // a line end right after it gives no empty line.
        ScreenCase{"full_line_then_line_end", full_line + "\nb", {std::u32string(80, U'a'), U"b"}, 1, 1},
        ScreenCase{"full_line_wraps_at_the_next_character", full_line + "bc",
                   {std::u32string(80, U'a'), U"bc"}, 2, 1},
        ScreenCase{"full_line_waits_at_the_last_column", full_line, {std::u32string(80, U'a')}, 79, 0},
        ScreenCase{"utf8_is_one_character", "Hv\xc4\x9b" "zdy \xe2\x98\x85", {U"Hv\u011bzdy \u2605"}, 8, 0},
        ScreenCase{"other_high_bytes_are_code_page_437", "\x82\xc4\xdb\xe1", {U"\u00e9\u2500\u2588\u00df"}, 4, 0},
        ScreenCase{"cut_utf8_is_code_page_437", "\xc4", {U"\u2500"}, 1, 0},
        ScreenCase{"overlong_utf8_is_code_page_437", "\xc0\xaf", {U"\u2514\u00bb"}, 2, 0}));

TEST(Screen, ScrollsUpAtTheBottom)
{
    TextConsole console;
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "line " + std::to_string(i) + "\n";
    console.write(text.data(), text.size());
    // 30 line ends: the last row is the empty one after "line 29".
    const std::u32string first = row_text(console, 0);
    EXPECT_TRUE(first == U"line 6");
    EXPECT_TRUE(row_text(console, 23) == U"line 29");
    EXPECT_TRUE(row_text(console, 24).empty());
    EXPECT_EQ(console.cursor_row(), 24);
    EXPECT_EQ(console.cursor_column(), 0);
}

TEST(Screen, ClearBlanksEverythingAndHomesTheCursor)
{
    TextConsole console;
    console.write("abc\ndef", 7);
    console.clear();
    // Goes over the whole screen, not just the two rows written, so a clear that fills cells with
    // anything but blanks is noticed anywhere.
    for (int row = 0; row < TextConsole::rows; row++)
        EXPECT_TRUE(row_text(console, row).empty());
    EXPECT_EQ(console.cursor_column(), 0);
    EXPECT_EQ(console.cursor_row(), 0);
}

}  // namespace
