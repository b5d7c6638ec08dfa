#include "pc/terminal/tty/terminal_text.h"

#include "pc/config/utf8.h"

namespace pc {

namespace {

constexpr int unknown = -1;

// The cells a character takes on a terminal, where every terminal agrees:
// one for the letters of the European scripts (Latin, Greek, Cyrillic),
// none for the combining accents; unknown for the rest (wide, or of a
// width terminals differ on).
int cells_of(char32_t c)
{
    if (c >= 0x300 && c <= 0x36F)
        return 0;
    if ((c >= 0xA0 && c < 0x300 && c != 0xAD) || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530))
        return 1;
    return unknown;
}

bool is_c1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

// The bytes at text may begin a UTF-8 character that the end of the bytes
// cuts short.
bool cut_short(const unsigned char* text, size_t n)
{
    const int length = utf8_length(text[0]);
    if (length < 2 || size_t(length) <= n)
        return false;
    for (size_t i = 1; i < n; i++)
        if ((text[i] & 0xC0) != 0x80)
            return false;
    return true;
}

}  // namespace

void TerminalText::cleared(int columns, int rows)
{
    known_ = columns > 0 && rows > 0;
    columns_ = columns;
    rows_ = rows;
    column_ = row_ = furthest_ = 0;
    wrap_pending_ = false;
}

// Appends one character of the given width (its bytes already appended
// by the caller, or c when c is not 0) and moves the cursor as the
// terminal does.
void TerminalText::put(int cells, char c, std::string& out)
{
    if (c != 0)
        out += c;
    if (!known_ || cells == 0)
        return;
    if (cells != 1) {
        known_ = false;
        return;
    }
    if (wrap_pending_) {
        wrap_pending_ = false;
        column_ = furthest_ = 0;
        if (row_ + 1 < rows_)
            row_++;
    }
    if (column_ + 1 > furthest_)
        furthest_ = column_ + 1;
    if (column_ + 1 < columns_)
        column_++;
    else
        wrap_pending_ = true;
}

void TerminalText::put_safe(const unsigned char* text, size_t n, std::string& out)
{
    for (size_t i = 0; i < n; i++) {
        const unsigned char b = text[i];
        switch (b) {
        case '\n':  // the terminal's output processing makes it CR LF
            out += '\n';
            column_ = furthest_ = 0;
            wrap_pending_ = false;
            if (row_ + 1 < rows_)
                row_++;
            continue;
        case '\r':
            out += '\r';
            column_ = 0;
            wrap_pending_ = false;
            continue;
        case '\t':
            out += '\t';
            if (wrap_pending_)
                known_ = false;
            column_ = (column_ / 8 + 1) * 8 < columns_ ? (column_ / 8 + 1) * 8 : columns_ - 1;
            continue;
        case '\b':
            out += '\b';
            if (wrap_pending_)
                known_ = false;
            else if (column_ > 0)
                column_--;
            continue;
        default:
            break;
        }
        if (b < 0x20 || b == 0x7F) {
            put(1, '?', out);
            continue;
        }
        if (b < 0x80) {
            put(1, char(b), out);
            continue;
        }
        char32_t code;
        const size_t length = utf8_decode(text + i, n - i, code);
        if (length > 0) {
            if (is_c1(code)) {
                put(1, '?', out);
            } else {
                out.append(reinterpret_cast<const char*>(text + i), length);
                put(cells_of(code), 0, out);
            }
            i += length - 1;
            continue;
        }
        // A byte of no valid UTF-8: the terminal shows it its own way.
        if (is_c1(b)) {
            put(1, '?', out);
        } else {
            out += char(b);
            put(unknown, 0, out);
        }
    }
}

void TerminalText::write(const char* text, size_t n, std::string& out)
{
    std::string joined;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!held_.empty()) {
        joined = held_;
        joined.append(text, n);
        held_.clear();
        bytes = reinterpret_cast<const unsigned char*>(joined.data());
        n = joined.size();
    }
    // A character cut short at the end waits for the rest.
    size_t whole = n;
    for (size_t back = 1; back <= 3 && back <= n; back++) {
        const unsigned char b = bytes[n - back];
        if (b < 0x80)
            break;
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead is further back
        if (cut_short(bytes + n - back, back))
            whole = n - back;
        break;
    }
    put_safe(bytes, whole, out);
    held_.assign(reinterpret_cast<const char*>(bytes + whole), n - whole);
}

void TerminalText::flush(std::string& out)
{
    const std::string held = held_;
    held_.clear();
    put_safe(reinterpret_cast<const unsigned char*>(held.data()), held.size(), out);
}

bool TerminalText::hint(const std::string& text, int columns, int rows, std::string& show,
                        std::string& erase) const
{
    if (!known_ || columns != columns_ || rows != rows_ || wrap_pending_ || !held_.empty() || text.empty())
        return false;
    // DECSC and DECRC keep the cursor (and the colours) where they were;
    // without autowrap (DECAWM) nothing can wrap or scroll the screen.
    constexpr const char* keep = "\x1b" "7";
    constexpr const char* back = "\x1b" "8";
    constexpr const char* begin = "\x1b[?7l\x1b[2m";  // no autowrap, faint
    constexpr const char* end = "\x1b[m\x1b[?7h";
    if (row_ + 1 < rows_) {
        show = std::string(keep) + "\x1b[B\r" + begin + text.substr(0, size_t(columns_)) + end + back;
        erase = std::string(keep) + "\x1b[B\r\x1b[K" + back;
        return true;
    }
    // The bottom line: after the cursor, when nothing of the console's is
    // to the right of it, and the text fits.
    if (furthest_ > column_ || column_ + 1 + int(text.size()) > columns_)
        return false;
    show = std::string(keep) + begin + " " + text + end + back;
    erase = "\x1b[K";
    return true;
}

}  // namespace pc
