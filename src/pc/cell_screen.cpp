/*
 * Draws Braille cells on a terminal by sending only what differs from the last update. shown_
 * mirrors the cells on the screen, and the cursor position and colour are tracked too, so that
 * needless moves and colour changes are left out. set_layout comes before update, and a changed
 * layout makes the next update clear and redraw. The text appended to out must reach the terminal
 * whole and in order, or the mirror no longer matches it.
 */
#include "pc/cell_screen.h"

#include <cstdio>

#include "pc/xterm_colour.h"

namespace pc {

namespace {

// Terminals that know mode 2026 hold back the display between these two, so a half-drawn frame is
// not seen.
constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

// Skipping this many unchanged blank cells costs less as spaces than as a
// cursor move.
constexpr int most_spaces_for_a_move = 3;

void append_number(std::string& out, int n)
{
    char digits[12];
    const int len = std::snprintf(digits, sizeof digits, "%d", n);
    out.append(digits, size_t(len));
}

std::string colour_text(int ground, ColourDepth depth, Rgb c)
{
    char text[32];
    if (depth == ColourDepth::direct)
        std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", ground, c.r, c.g, c.b);
    else
        std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", ground, nearest_xterm_colour(c));
    return text;
}

}  // namespace

CellScreen::CellScreen(ColourDepth depth, const Rgb* palette)
{
    for (int i = 0; i < 256; i++)
        foreground_[i] = colour_text(38, depth, palette[i]);
    background_ = colour_text(48, depth, Rgb{0, 0, 0});
}

void CellScreen::set_layout(int columns, int rows, const PictureLayout& layout)
{
    // The terminal's size counts even when the picture stays put: going from 80 to 81 columns can
    // leave left at 8, but still needs a redraw.
    if (columns == columns_ && rows == rows_ && layout.left == layout_.left &&
        layout.top == layout_.top && layout.width == layout_.width &&
        layout.height == layout_.height)
        return;
    columns_ = columns;
    rows_ = rows;
    layout_ = layout;
    full_ = true;
}

void CellScreen::move_to(int row, int column, std::string& out)
{
    if (row == cursor_row_ && column == cursor_column_)
        return;
    if (row == cursor_row_ && column > cursor_column_) {
        const int gap = column - cursor_column_;
        // The cells skipped are unchanged; blank ones can simply be written.
        const int first = cursor_column_ - layout_.left;
        // Three spaces take 3 bytes where the move ESC [ 3 C takes 4; at a gap of four they are
        // equal. A cursor left of the picture has no entry in shown_, hence the test of first.
        bool blank = gap <= most_spaces_for_a_move && first >= 0;
        for (int i = 0; blank && i < gap; i++)
            blank = shown_[(row - layout_.top) * layout_.width + first + i].dots == 0;
        if (blank) {
            out.append(size_t(gap), ' ');
        } else {
            out += "\x1b[";
            if (gap > 1)
                append_number(out, gap);
            out += 'C';
        }
    } else {
        out += "\x1b[";
        // Terminal positions count from 1, and a missing column means 1, so row 4, column 0 is
        // sent as ESC [ 5 H.
        append_number(out, row + 1);
        if (column > 0) {
            out += ';';
            append_number(out, column + 1);
        }
        out += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void CellScreen::put(const BrailleCell& cell, std::string& out)
{
    // A space shows only the background, so no colour is sent and colour_ stays as it was.
    if (cell.dots == 0) {
        out += ' ';
    } else {
        if (cell.colour != colour_) {
            out += foreground_[cell.colour];
            colour_ = cell.colour;
        }
        // U+2800 + dots in UTF-8.
        out += char(0xE2);
        // Dots 0xC1 make U+28C1, sent as E2 A3 81: the top two bits go here, the low six in the
        // next byte.
        out += char(0xA0 | (cell.dots >> 6));
        out += char(0x80 | (cell.dots & 0x3F));
    }
    // Line wrapping is off: at the last column the cursor stays there.
    if (cursor_column_ + 1 < columns_)
        cursor_column_++;
    else
        cursor_row_ = cursor_column_ = -1;
}

void CellScreen::update(const BrailleCell* cells, std::string& out)
{
    const int width = layout_.width;
    const int height = layout_.height;
    const size_t start = out.size();
    out += sync_begin;
    if (full_) {
        out += background_;
        out += "\x1b[2J";
        // -1 matches no real position or palette index, so the first cell drawn gets an absolute
        // move and the first dots get their colour.
        cursor_row_ = cursor_column_ = colour_ = -1;
        for (int i = 0; i < width * height; i++)
            shown_[i] = BrailleCell{};
        full_ = false;
    }
    const size_t empty = out.size();
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            const BrailleCell& next = cells[r * width + c];
            BrailleCell& shown = shown_[r * width + c];
            if (next == shown)
                continue;
            move_to(layout_.top + r, layout_.left + c, out);
            put(next, out);
            shown = next;
        }
    }
    // A redraw has put more than sync_begin before empty, so its clear is sent even when every
    // cell is blank.
    if (out.size() == empty && empty - start == sizeof sync_begin - 1) {
        out.resize(start);  // nothing changed: nothing to send
        return;
    }
    out += sync_end;
}

}  // namespace pc
