#include "pc/terminal/cell_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/terminal/xterm_colour.h"

namespace pc {

namespace {

constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

// Skipping this many blank cells costs less as spaces than as a cursor move.
constexpr int most_spaces_for_a_move = 3;

void append_number(std::string& out, int n)
{
    char digits[12];
    const int len = std::snprintf(digits, sizeof digits, "%d", n);
    out.append(digits, size_t(len));
}

std::string colour_text(int ground, ColourDepth depth, Rgb c)
{
    if (depth == ColourDepth::none)
        return "";
    if (depth == ColourDepth::ansi16) {
        // Black behind the picture; a dot in the nearest of colours 1..15
        // (8..15 the bright ones: 90-97).
        const int n = ground == 48 ? 0 : nearest_ansi_colour(c);
        return "\x1b[" + std::to_string((ground == 48 ? 40 : 30) + (n >= 8 ? 60 : 0) + n % 8) + "m";
    }
    char text[32];
    if (depth == ColourDepth::direct)
        std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", ground, c.r, c.g, c.b);
    else
        std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", ground, nearest_xterm_colour(c));
    return text;
}

}  // namespace

CellScreen::CellScreen(ColourDepth depth, const Rgb* palette, Glyphs glyphs) : glyphs_(glyphs)
{
    for (int i = 0; i < 256; i++)
        foreground_[i] = colour_text(38, depth, palette[i]);
    background_ = colour_text(48, depth, Rgb{0, 0, 0});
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

void CellScreen::move_to(const BrailleCell* cells, int row, int column, std::string& out)
{
    if (row == pen_.row && column == pen_.column)
        return;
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
            out.append(size_t(gap), ' ');
        } else {
            out += "\x1b[";
            if (gap > 1)
                append_number(out, gap);
            out += 'C';
        }
    } else {
        out += "\x1b[";
        append_number(out, row + 1);
        if (column > 0) {
            out += ';';
            append_number(out, column + 1);
        }
        out += 'H';
    }
    pen_.row = row;
    pen_.column = column;
}

void CellScreen::put(const BrailleCell& cell, std::string& out)
{
    if (cell.dots == 0) {
        out += ' ';
    } else {
        if (cell.colour != pen_.colour) {
            out += foreground_[cell.colour];
            pen_.colour = cell.colour;
        }
        if (glyphs_ == Glyphs::ascii) {
            out += ascii_dots(cell.dots);
        } else {
            // U+2800 + dots in UTF-8.
            out += char(0xE2);
            out += char(0xA0 | (cell.dots >> 6));
            out += char(0x80 | (cell.dots & 0x3F));
        }
    }
    // At the terminal's last column the cursor stays where it is (line
    // wrapping is off); the pen is then one beyond, where no move expects
    // the cursor, so the next move is a full one.
    pen_.column++;
}

void CellScreen::write_cell(const BrailleCell* cells, int i, std::string& out)
{
    move_to(cells, layout_.top + i / layout_.width, layout_.left + i % layout_.width, out);
    put(cells[i], out);
}

void CellScreen::find_changes(const BrailleCell* cells, int begin, int end)
{
    static_assert(sizeof(BrailleCell) == 2, "four cells are compared as eight bytes");
    changed_count_ = 0;
    int i = begin;
    while (i < end) {
        // Four unchanged cells at a time: most of a picture stays as it was.
        if (i + 4 <= end) {
            uint64_t now, before;
            std::memcpy(&now, cells + i, sizeof now);
            std::memcpy(&before, shown_ + i, sizeof before);
            if (now == before) {
                i += 4;
                continue;
            }
        }
        if (!(cells[i] == shown_[i]))
            changed_[changed_count_++] = i;
        i++;
    }
}

void CellScreen::write_in_order(const BrailleCell* cells, std::string& out)
{
    for (int k = 0; k < changed_count_; k++)
        write_cell(cells, changed_[k], out);
}

void CellScreen::write_by_colour(const BrailleCell* cells, std::string& out)
{
    int lit = 0;
    for (int k = 0; k < changed_count_; k++) {
        const int i = changed_[k];
        if (cells[i].dots == 0)
            write_cell(cells, i, out);
        else
            lit_order_[lit++] = uint32_t(cells[i].colour) << 16 | uint32_t(i);
    }
    std::sort(lit_order_, lit_order_ + lit);
    for (int k = 0; k < lit; k++)
        write_cell(cells, int(lit_order_[k] & 0xFFFF), out);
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
    const int begin = std::clamp(changed.first, 0, layout_.height) * layout_.width;
    const int end = std::clamp(changed.end, 0, layout_.height) * layout_.width;
    if (begin >= end && !full_)
        return;  // nothing can have changed
    std::string prefix;
    if (full_) {
        prefix = background_;
        prefix += "\x1b[2J";
        pen_ = Pen{};
        for (int i = 0; i < count; i++)
            shown_[i] = BrailleCell{};
        full_ = false;
    }

    // The changed cells two ways: in screen order (cheap cursor moves), and
    // the lit ones grouped by colour (each colour selected once). The
    // shorter text is sent.
    find_changes(cells, begin, end);
    if (prefix.empty() && changed_count_ == 0)
        return;  // nothing changed: nothing to send
    const Pen start = pen_;
    in_order_.clear();
    write_in_order(cells, in_order_);
    const Pen after_in_order = pen_;
    pen_ = start;
    by_colour_.clear();
    write_by_colour(cells, by_colour_);
    const std::string* chosen = &by_colour_;
    if (in_order_.size() <= by_colour_.size()) {
        chosen = &in_order_;
        pen_ = after_in_order;
    }
    for (int k = 0; k < changed_count_; k++)
        shown_[changed_[k]] = cells[changed_[k]];

    if (prefix.empty() && chosen->empty())
        return;  // nothing changed: nothing to send
    out += sync_begin;
    out += prefix;
    out += *chosen;
    out += sync_end;
}

}  // namespace pc
