/*
 * Interprets console output byte by byte and keeps the resulting screen as Unicode code points.
 * write() acts on line ends, tabs and backspaces and passes characters to put(), which stores one
 * and advances the cursor; new_line() moves down or scrolls. The cursor and wrap_pending_ persist
 * between calls, so a line filled by one write() can wrap in a later one.
 */
#include "pc/core/text_console.h"

#include <cstring>

#include "pc/config/utf8.h"

namespace pc {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr char32_t upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

char32_t cp437(unsigned char byte)
{
    if (byte >= 0x80)
        return upper_half[byte - 0x80];
    if (byte == 0x7F)
        return 0x2302;
    return byte;
}

void TextConsole::clear()
{
    for (auto& row : cells_)
        for (char32_t& cell : row)
            cell = U' ';
    column_ = row_ = 0;
    wrap_pending_ = false;
}

void TextConsole::new_line()
{
    column_ = 0;
    wrap_pending_ = false;
    if (row_ + 1 < rows) {
        row_++;
        return;
    }
    // Source and destination overlap as 24 rows move up by one, so this has to be memmove. The
    // last row keeps its old text until it is blanked below.
    std::memmove(cells_[0], cells_[1], sizeof cells_[0] * (rows - 1));
    for (char32_t& cell : cells_[rows - 1])
        cell = U' ';
}

void TextConsole::put(char32_t c)
{
    // After column 79 is filled the cursor stays there. Exactly 80 characters and a line end
    // therefore move down one row, not two, since new_line() clears the flag.
    if (wrap_pending_)
        new_line();
    cells_[row_][column_] = c;
    if (column_ + 1 < columns)
        column_++;
    else
        wrap_pending_ = true;
}

void TextConsole::write(const char* text, size_t n)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n; i++) {
        const unsigned char b = bytes[i];
        switch (b) {
        case '\n':
            new_line();
            continue;
        case '\r':
            column_ = 0;
            wrap_pending_ = false;
            continue;
        case '\t':
            // At least one space is put, so a tab at column 8 goes on to 16. At the right edge the
            // column stays at 79, not a multiple of 8, and only the pending wrap ends the loop.
            do
                put(U' ');
            while (column_ % 8 != 0 && !wrap_pending_);
            continue;
        case '\b':
            wrap_pending_ = false;
            if (column_ > 0)
                column_--;
            continue;
        default:
            break;
        }
        if (b < 0x20 || b == 0x7F) {
            put(U'?');
            continue;
        }
        char32_t code;
        const size_t length = b >= 0x80 ? utf8_decode(bytes + i, n - i, code) : 0;
        if (length > 0) {
            // The C1 controls written in UTF-8 are controls too.
            put(code >= 0x80 && code <= 0x9F ? U'?' : code);
            // The loop's own i++ takes one byte, so a three-byte character adds 2 here.
            i += length - 1;
        } else {
            put(cp437(b));
        }
    }
}

}  // namespace pc
