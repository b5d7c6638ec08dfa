// The console's text on a terminal: the bytes made safe to show, and where
// the terminal's cursor is, as far as that is sure, so that a hint can be
// shown beside the text and taken away again without a trace.
//
// Safe: control characters other than tab, line end, carriage return and
// backspace become '?' (one for each character), so that text from a file
// cannot steer the terminal: the C0 bytes and DEL, the C1 controls as raw
// bytes 0x80 to 0x9F where they are no part of valid UTF-8, and U+0080 to
// U+009F written in UTF-8 (terminals take both for controls: 0x9B is CSI).
// Every other byte passes as it is.
#pragma once

#include <cstddef>
#include <string>

namespace pc {

class TerminalText {
public:
    // The screen of columns x rows was just cleared, the cursor at its top
    // left: from here on the cursor is followed.
    void cleared(int columns, int rows);

    // Appends text, made safe, to out. The start of a UTF-8 character that
    // the end of text cuts is held back until the next write or flush.
    void write(const char* text, size_t n, std::string& out);

    // Appends what is held back to out, as it stands.
    void flush(std::string& out);

    // The bytes that show text (printable ASCII) as a hint where it covers
    // nothing of the console's, and the bytes that take it away again,
    // leaving the screen as it was: on the line under the cursor's (blank,
    // since the cursor only ever went down from the clear), or at the
    // bottom of the screen after the cursor, on its line, where the text
    // ends. Either way the cursor is where it was. False when there is no
    // such place, or it is not sure where the cursor is: the screen has
    // another size than at the clear, the text since holds characters of
    // unknown width, or the cursor waits to wrap at the last column.
    bool hint(const std::string& text, int columns, int rows, std::string& show, std::string& erase) const;

    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }

private:
    void put(int cells, char c, std::string& out);
    void put_safe(const unsigned char* text, size_t n, std::string& out);

    bool known_ = false;
    int columns_ = 0, rows_ = 0;
    int column_ = 0, row_ = 0;
    bool wrap_pending_ = false;  // the last column was just written
    int furthest_ = 0;           // the cells of the cursor's row written, from the left
    std::string held_;           // the start of a character cut by the end of a write
};

}  // namespace pc
