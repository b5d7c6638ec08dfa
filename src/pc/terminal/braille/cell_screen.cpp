#include "pc/terminal/braille/cell_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/terminal/braille/xterm_colour.h"

namespace pc {

namespace {

constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

// Skipping this many blank cells costs less as spaces than as a cursor move.
constexpr int most_spaces_for_a_move = 3;

// The longest cursor move: ESC [ row ; column H, each number as long as an
// int can be.
constexpr int longest_move = 2 + 11 + 1 + 11 + 1;

char* put_text(char* out, const char* text, size_t n)
{
    std::memcpy(out, text, n);
    return out + n;
}

// The decimal digits of n, as printf's %d writes them.
char* put_number(char* out, int n)
{
    unsigned v = unsigned(n);
    if (n < 0) {
        *out++ = '-';
        v = 0u - v;
    }
    char digits[10];
    int len = 0;
    do {
        digits[len++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (len > 0)
        *out++ = digits[--len];
    return out;
}

// ESC [ ground ; 2 ; r ; g ; b m, or ESC [ ground ; 5 ; n m with the nearest
// of xterm's colours.
template <typename Sequence>
Sequence colour_text(int ground, ColourDepth depth, Rgb c)
{
    Sequence s;
    if (depth == ColourDepth::none)
        return s;
    char text[32];
    char* p = put_text(text, "\x1b[", 2);
    if (depth == ColourDepth::ansi16) {
        // Black behind the picture; a dot in the nearest of colours 1..15
        // (8..15 the bright ones: 90-97).
        const int n = ground == 48 ? 0 : nearest_ansi_colour(c);
        p = put_number(p, (ground == 48 ? 40 : 30) + (n >= 8 ? 60 : 0) + n % 8);
    } else if (depth == ColourDepth::direct) {
        p = put_number(p, ground);
        p = put_text(p, ";2;", 3);
        p = put_number(p, c.r);
        *p++ = ';';
        p = put_number(p, c.g);
        *p++ = ';';
        p = put_number(p, c.b);
    } else {
        p = put_number(p, ground);
        p = put_text(p, ";5;", 3);
        p = put_number(p, nearest_xterm_colour(c));
    }
    *p++ = 'm';
    s.size = uint8_t(p - text);
    std::memcpy(s.text, text, s.size);
    return s;
}

}  // namespace

CellScreen::CellScreen(ColourDepth depth, const Rgb* palette, Glyphs glyphs) : glyphs_(glyphs)
{
    int longest = 0;
    for (int i = 0; i < 256; i++) {
        foreground_[i] = colour_text<Sequence>(38, depth, palette[i]);
        longest = std::max(longest, int(foreground_[i].size));
    }
    background_ = colour_text<Sequence>(48, depth, Rgb{0, 0, 0});
    // A move, a colour and a glyph of three bytes.
    most_per_cell_ = longest_move + longest + 3;
}

void CellScreen::set_layout(int columns, int rows, const PictureLayout& layout)
{
    if (columns == columns_ && rows == rows_ && layout.left == layout_.left &&
        layout.top == layout_.top && layout.width == layout_.width &&
        layout.height == layout_.height)
        return;
    columns_ = columns;
    rows_ = rows;
    layout_ = layout;
    full_ = true;
}

char* CellScreen::move_to(const BrailleCell* cells, int row, int column, char* out)
{
    if (row == pen_.row && column == pen_.column)
        return out;
    if (row == pen_.row && column > pen_.column) {
        const int gap = column - pen_.column;
        // Cells blank in the new picture are blank on the terminal by the
        // time the cursor passes them (cells that go dark are written
        // first), so a few of them can simply be written again.
        const int first = (row - layout_.top) * layout_.width + pen_.column - layout_.left;
        bool blank = gap <= most_spaces_for_a_move;
        for (int i = 0; blank && i < gap; i++)
            blank = cells[first + i].dots == 0;
        if (blank) {
            for (int i = 0; i < gap; i++)
                *out++ = ' ';
        } else {
            out = put_text(out, "\x1b[", 2);
            if (gap > 1)
                out = put_number(out, gap);
            *out++ = 'C';
        }
    } else {
        out = put_text(out, "\x1b[", 2);
        out = put_number(out, row + 1);
        if (column > 0) {
            *out++ = ';';
            out = put_number(out, column + 1);
        }
        *out++ = 'H';
    }
    pen_.row = row;
    pen_.column = column;
    return out;
}

char* CellScreen::put(const BrailleCell& cell, char* out)
{
    if (cell.dots == 0) {
        *out++ = ' ';
    } else {
        if (cell.colour != pen_.colour) {
            const Sequence& colour = foreground_[cell.colour];
            out = put_text(out, colour.text, colour.size);
            pen_.colour = cell.colour;
        }
        if (glyphs_ == Glyphs::ascii) {
            *out++ = ascii_dots(cell.dots);
        } else {
            // U+2800 + dots in UTF-8.
            *out++ = char(0xE2);
            *out++ = char(0xA0 | (cell.dots >> 6));
            *out++ = char(0x80 | (cell.dots & 0x3F));
        }
    }
    // At the terminal's last column the cursor stays where it is (line
    // wrapping is off); the pen is then one beyond, where no move expects
    // the cursor, so the next move is a full one.
    pen_.column++;
    return out;
}

char* CellScreen::write_cell(const BrailleCell* cells, Cell cell, char* out)
{
    out = move_to(cells, layout_.top + cell.row, layout_.left + cell.column, out);
    return put(cells[cell.row * layout_.width + cell.column], out);
}

void CellScreen::find_changes(const BrailleCell* cells, int first_row, int end_row)
{
    static_assert(sizeof(BrailleCell) == 2, "a cell is compared as two bytes");
    const int width = layout_.width;
    int count = 0;
    for (int row = first_row; row < end_row; row++) {
        const BrailleCell* now = cells + row * width;
        const BrailleCell* before = shown_ + row * width;
        int column = 0;
#if defined(__SSE2__)
        // Eight cells compared at once; the changed ones among them are
        // found from the mask, so that the work goes with the changes.
        for (; column + 8 <= width; column += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + column));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + column));
            const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b)));
            for (unsigned differ = ~same & 0x5555u; differ != 0; differ &= differ - 1)
                changed_[count++] = Cell{uint16_t(row), uint16_t(column + std::countr_zero(differ) / 2)};
        }
#else
        // Four cells at a time: most of a picture stays as it was.
        for (; column + 4 <= width; column += 4) {
            uint64_t a, b;
            std::memcpy(&a, now + column, sizeof a);
            std::memcpy(&b, before + column, sizeof b);
            if (a == b)
                continue;
            for (int k = 0; k < 4; k++)
                if (!(now[column + k] == before[column + k]))
                    changed_[count++] = Cell{uint16_t(row), uint16_t(column + k)};
        }
#endif
        for (; column < width; column++)
            if (!(now[column] == before[column]))
                changed_[count++] = Cell{uint16_t(row), uint16_t(column)};
    }
    changed_count_ = count;
}

char* CellScreen::write_in_order(const BrailleCell* cells, char* out)
{
    for (int k = 0; k < changed_count_; k++)
        out = write_cell(cells, changed_[k], out);
    return out;
}

// The cells that go blank in screen order, then the lit ones by colour, in
// screen order within a colour.
char* CellScreen::write_by_colour(const BrailleCell* cells, char* out)
{
    const int width = layout_.width;
    int starts[257] = {};
    for (int k = 0; k < changed_count_; k++) {
        const BrailleCell& cell = cells[changed_[k].row * width + changed_[k].column];
        if (cell.dots == 0)
            out = write_cell(cells, changed_[k], out);
        else
            starts[cell.colour + 1]++;
    }
    for (int c = 1; c <= 256; c++)
        starts[c] += starts[c - 1];
    const int lit = starts[256];
    for (int k = 0; k < changed_count_; k++) {
        const BrailleCell& cell = cells[changed_[k].row * width + changed_[k].column];
        if (cell.dots != 0)
            lit_order_[starts[cell.colour]++] = uint16_t(k);
    }
    for (int k = 0; k < lit; k++)
        out = write_cell(cells, changed_[lit_order_[k]], out);
    return out;
}

void CellScreen::update(const BrailleCell* cells, std::string& out)
{
    update(cells, out, CellRows{0, layout_.height});
}

void CellScreen::update(const BrailleCell* cells, std::string& out, CellRows changed)
{
    const int count = layout_.width * layout_.height;
    if (full_)
        changed = CellRows{0, layout_.height};
    // The picture's rows above a bottom row kept for another.
    const int drawn_rows = bottom_kept_ ? std::clamp(rows_ - 1 - layout_.top, 0, layout_.height) : layout_.height;
    const int first_row = std::clamp(changed.first, 0, drawn_rows);
    const int end_row = std::clamp(changed.end, 0, drawn_rows);
    if ((first_row >= end_row || layout_.width <= 0) && !full_)
        return;  // nothing can have changed
    const bool full = full_;
    if (full_) {
        pen_ = Pen{};
        for (int i = 0; i < count; i++)
            shown_[i] = BrailleCell{};
        full_ = false;
    }

    // The changed cells two ways: in screen order (cheap cursor moves), and
    // the lit ones grouped by colour (each colour selected once). The
    // shorter text is sent.
    find_changes(cells, first_row, end_row);
    if (!full && changed_count_ == 0)
        return;  // nothing changed: nothing to send
    const size_t room = size_t(changed_count_) * size_t(most_per_cell_);
    if (in_order_.size() < room) {
        in_order_.resize(room);
        by_colour_.resize(room);
    }
    const Pen start = pen_;
    const size_t in_order_size = size_t(write_in_order(cells, in_order_.data()) - in_order_.data());
    const Pen after_in_order = pen_;
    pen_ = start;
    const size_t by_colour_size = size_t(write_by_colour(cells, by_colour_.data()) - by_colour_.data());
    const char* chosen = by_colour_.data();
    size_t chosen_size = by_colour_size;
    if (in_order_size <= by_colour_size) {
        chosen = in_order_.data();
        chosen_size = in_order_size;
        pen_ = after_in_order;
    }
    for (int k = 0; k < changed_count_; k++) {
        const int i = changed_[k].row * layout_.width + changed_[k].column;
        shown_[i] = cells[i];
    }

    if (!full && chosen_size == 0)
        return;  // nothing changed: nothing to send
    out += sync_begin;
    if (full) {
        out.append(background_.text, background_.size);
        out += "\x1b[2J";
    }
    out.append(chosen, chosen_size);
    out += sync_end;
}

}  // namespace pc
