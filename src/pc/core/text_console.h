// The text screen of the PC: 80 x 25 character cells, as the console text
// the program writes leaves them, for showing the console in the window
// (TALVEX_CONSOLE=window). Standard output gets the same bytes; this only
// keeps what a screen would show.
//
// Line end moves to the start of the next line (as a terminal shows it),
// carriage return to the start of the line, tab to the next multiple of 8,
// backspace one cell left; other control bytes show as '?', as they do on
// a terminal. Text that is valid UTF-8 shows as its characters (but the C1
// controls U+0080 to U+009F as '?'); any other
// byte above 127 as the character of the PC's code page 437. A line that
// fills the last column wraps when the next character comes; the screen
// scrolls up at the bottom.
#pragma once

#include <cstddef>

namespace pc {

class TextConsole {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    TextConsole() { clear(); }

    // Blank screen, cursor at the top left.
    void clear();

    void write(const char* text, size_t n);

    // The character (a Unicode code point; ' ' when blank) in a cell.
    char32_t at(int column, int row) const { return cells_[row][column]; }
    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }

private:
    void put(char32_t c);
    void new_line();

    char32_t cells_[rows][columns];
    int column_ = 0, row_ = 0;
    bool wrap_pending_ = false;  // the last column was just written
};

// The character of a byte in code page 437 (the PC's own), 0x20..0xFF.
char32_t cp437(unsigned char byte);

}  // namespace pc
