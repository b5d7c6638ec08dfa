// The console's text on a terminal: control characters shown as '?' (C0,
// DEL and C1, raw or in UTF-8) while every other byte passes, and the hint's
// place beside the text, which must never cover a cell of the console's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/tty/terminal_text.h"

namespace {

// Passes the writes in order through one TerminalText and collects its output in a single string,
// so a character cut between two writes is put together by the same object. With flush false the
// result lacks any bytes still held back, which is how the waiting test sees them.
std::string safe(const std::vector<std::string>& writes, bool flush = true)
{
    pc::TerminalText t;
    std::string out;
    for (const std::string& w : writes)
        t.write(w.data(), w.size(), out);
    if (flush)
        t.flush(out);
    return out;
}

struct SafeCase {
    const char* name;
    // Each element is one write call, so where a text is split matters: "a\xc2" followed by "\x9b"
    // must give the same mark as the uncut pair.
    std::vector<std::string> writes;
    std::string shown;
};

// Literals are split after some hex escapes because an escape takes in each hex digit that
// follows: "\x9b" "2Jb" written as one piece would read the 2 as part of the number. In the last
// case the flush finds an unfinished character, e2 82: the lead byte passes as it is, and 82, now
// judged alone, is a raw C1 and becomes '?'.
const SafeCase safe_cases[] = {
    {"plain_text_and_the_controls_that_move", {"Nacteno: 2000\r\n\tx\bY"}, "Nacteno: 2000\r\n\tx\bY"},
    {"c0_and_del", {"a\x1b]2;t\x07" "b\x7f" "c"}, "a?]2;t?b?c"},
    {"raw_c1_csi", {"a\x9b" "2Jb"}, "a?2Jb"},
    {"every_raw_c1", {"\x80\x85\x9f"}, "???"},
    {"c1_in_utf8_one_mark_each", {"a\xc2\x9b" "2J\xc2\x80\xc2\x9f" "b"}, "a?2J??b"},
    {"utf8_letters_pass", {"Hv\xc4\x9b" "zdy \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x9f"},
     "Hv\xc4\x9b" "zdy \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x9f"},
    // A byte of 0x80..0x9F that continues a character is no control.
    {"a_letter_ending_in_0x9b_cut_between_writes", {"Hv\xc4", "\x9b" "zdy"}, "Hv\xc4\x9b" "zdy"},
    {"a_c1_cut_between_writes", {"a\xc2", "\x9b" "b"}, "a?b"},
    {"latin1_bytes_pass_c1_bytes_do_not", {"caf\xe9 \x9b \xff"}, "caf\xe9 ? \xff"},
    {"a_lead_byte_left_at_the_end", {"a\xc2"}, "a\xc2"},
    {"a_lead_and_a_raw_c1_left_at_the_end", {"a\xe2\x82"}, "a\xe2?"},
};

TEST(TerminalText, ControlCharactersShowAsQuestionMarksAndTheRestPasses)
{
    for (const SafeCase& c : safe_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safe(c.writes), c.shown);
    }
}

TEST(TerminalText, TheStartOfACharacterWaitsForItsEnd)
{
    // The byte c4 opens a two-byte character, so it cannot be judged yet. Without a flush only
    // "ab" may come out.
    EXPECT_EQ(safe({"ab\xc4"}, false), "ab");
}

// A small terminal: what the shown bytes leave on a screen of cells (text
// as given, the escape sequences the hint uses, autowrap as set).
struct Screen {
    int columns, rows;
    std::vector<std::string> lines;
    int x = 0, y = 0, saved_x = 0, saved_y = 0;
    // pending means that the last column was just filled: x stays there and the wrap is put off
    // until the next printed character. Twenty letters in 20 columns leave x at 19 with pending
    // set, not a cursor on the next row.
    bool wrap = true, pending = false;
    Screen(int c, int r) : columns(c), rows(r), lines(size_t(r), std::string(size_t(c), ' ')) {}
    // Changes the row alone; callers set x themselves. On the bottom row y stays and the content
    // moves up instead: the top line is lost and a blank one joins at the end, so lines keeps
    // exactly rows entries.
    void line_feed()
    {
        if (y + 1 < rows) {
            y++;
            return;
        }
        lines.erase(lines.begin());
        lines.emplace_back(size_t(columns), ' ');
    }
    // Plays the bytes onto the cells. An escape sequence must be complete within one call, because
    // the loop reads ahead inside bytes and keeps no half-read sequence for the next call.
    void feed(const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) {
            const char c = bytes[i];
            if (c == '\x1b') {
                const char next = bytes[++i];
                if (next == '7') {
                    saved_x = x, saved_y = y;
                } else if (next == '8') {
                    // The wait for a wrap is not saved with the position, so a restore ends it.
                    // The cases expect no hint for text that stops in that state, so nothing is
                    // lost by this.
                    x = saved_x, y = saved_y, pending = false;
                } else {  // CSI
                    // At this point i stands on the byte after ESC. The bytes up to the first
                    // letter are gathered, so ESC [ ? 7 l gives seq "?7" and final 'l'.
                    std::string seq;
                    while (!std::isalpha(static_cast<unsigned char>(bytes[++i])))
                        seq += bytes[i];
                    const char final = bytes[i];
                    // With wrap off, characters past the edge overwrite the last column and cannot
                    // scroll the screen. B goes one row down whatever its parameter and stops at
                    // the bottom; K blanks from the cursor to the end of the line.
                    if (seq == "?7" && final == 'l')
                        wrap = false;
                    else if (seq == "?7" && final == 'h')
                        wrap = true;
                    else if (final == 'B' && y + 1 < rows)
                        y++;
                    else if (final == 'K')
                        lines[size_t(y)].replace(size_t(x), std::string::npos, size_t(columns - x), ' ');
                }
                continue;
            }
            if (c == '\n') {
                line_feed();
                x = 0;  // output processing: CR LF
                pending = false;
            } else if (c == '\r') {
                x = 0;
                pending = false;
            } else {
                // The delayed wrap happens before the new character is stored, so that character
                // lands in column 0 of the next row. A line end or a carriage return in between
                // clears pending, and no extra row appears.
                if (pending && wrap) {
                    line_feed();
                    x = 0;
                    pending = false;
                }
                // One byte takes one cell here, so a two-byte letter takes two. The Czech case
                // still compares cursors correctly because its text ends on a new line after that
                // letter.
                lines[size_t(y)][size_t(x)] = c;
                if (x + 1 < columns)
                    x++;
                else
                    pending = true;
            }
        }
    }
};

struct HintCase {
    const char* name;
    int columns, rows;
    std::string text;  // written after the clear
    bool shown;        // the hint has a place
    // Has no meaning when shown is false; the test leaves the case before reading it.
    int hint_row;      // where it shows
};

// Ten rows, the last of them 65 characters long. The hint has 22, so on a 10-row screen it fits
// beside the text at 100 columns but not at 80, where 87 would be needed.
const std::string report =
    "Nacitam ze souboru: talvex.dat\n\n\nTitulek\n.\n\n\nNacteno: 2000 z 16001 hvezd\n\n"
    "talvex, 2026, napsali autori projektu talvex <talvex@example.org>";

// In the wrapped case 55 letters in 25 columns take rows 0 to 2, "b" stands on row 3 and the hint
// goes to row 4. In the carriage return case the cursor is at column 2 while "cdef" still stands
// to its right, so the cursor column alone does not tell where the text ends.
const HintCase hint_cases[] = {
    {"under_the_report", 80, 25, report, true, 10},
    {"at_the_bottom_beside_the_text", 100, 10, report, true, 9},
    {"at_the_bottom_with_no_room", 80, 10, report, false, 0},
    {"wrapped_lines_counted", 25, 25, std::string(55, 'a') + "\nb", true, 4},
    {"a_line_ending_at_the_last_column_waits_to_wrap", 20, 25, std::string(20, 'a'), false, 0},
    {"text_right_of_the_cursor_at_the_bottom", 80, 2, "\nabcdef\rab", false, 0},
    {"czech_letters_count_one_cell", 80, 25, "Hv\xc4\x9b" "zdy\nx", true, 2},
    {"a_wide_character_is_of_unknown_width", 80, 25, "\xe6\x98\x9f\nx", false, 0},
};

TEST(TerminalText, TheHintGoesWhereItCoversNothingAndLeavesTheScreenAsItWas)
{
    for (const HintCase& c : hint_cases) {
        SCOPED_TRACE(c.name);
        pc::TerminalText t;
        t.cleared(c.columns, c.rows);
        std::string out;
        t.write(c.text.data(), c.text.size(), out);
        Screen screen(c.columns, c.rows);
        screen.feed(out);
        // A full copy taken before the hint; the later checks of text and cursor are made against
        // it.
        const Screen before = screen;
        std::string show, erase;
        ASSERT_EQ(t.hint("(press any key to fly)", c.columns, c.rows, show, erase), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(t.cursor_row(), before.y);
        EXPECT_EQ(t.cursor_column(), before.x);
        screen.feed(show);
        EXPECT_NE(screen.lines[size_t(c.hint_row)].find("(press any key to fly)"), std::string::npos)
            << screen.lines[size_t(c.hint_row)];
        // Comparing the other rows whole also catches a scroll, which would shift the lines even
        // if the hint itself looked right.
        for (int row = 0; row < c.rows; row++) {
            if (row != c.hint_row) {
                EXPECT_EQ(screen.lines[size_t(row)], before.lines[size_t(row)]) << "row " << row;
            }
        }
        // The console's own text on the hint's row is untouched.
        const std::string& own = before.lines[size_t(c.hint_row)];
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so both sides are empty
        // strings and the check holds.
        EXPECT_EQ(screen.lines[size_t(c.hint_row)].substr(0, own.find_last_not_of(' ') + 1),
                  own.substr(0, own.find_last_not_of(' ') + 1));
        EXPECT_EQ(screen.x, before.x);
        EXPECT_EQ(screen.y, before.y);
        screen.feed(erase);
        EXPECT_EQ(screen.lines, before.lines);
        EXPECT_EQ(screen.x, before.x);
        EXPECT_EQ(screen.y, before.y);
    }
}

TEST(TerminalText, NoHintWhereTheCursorIsNotSure)
{
    pc::TerminalText t;
    std::string out, show, erase;
    // Never cleared: where the text began is not known.
    t.write("abc", 3, out);
    EXPECT_FALSE(t.hint("(x)", 80, 25, show, erase));
    // The terminal changed its size since the clear.
    t.cleared(80, 25);
    t.write("abc", 3, out);
    // The same call with the size given to cleared succeeds, which shows that the two refusals
    // below come from the changed columns and the changed rows, not from the text.
    EXPECT_TRUE(t.hint("(x)", 80, 25, show, erase));
    EXPECT_FALSE(t.hint("(x)", 100, 25, show, erase));
    EXPECT_FALSE(t.hint("(x)", 80, 24, show, erase));
    // A terminal that tells no size.
    t.cleared(0, 0);
    EXPECT_FALSE(t.hint("(x)", 0, 0, show, erase));
}

}  // namespace
