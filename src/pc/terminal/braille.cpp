#include "pc/terminal/braille.h"

#include <algorithm>
#include <cstring>

namespace pc {

uint8_t braille_bit(int dx, int dy)
{
    static const uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return bits[dy & 3][dx & 1];
}

char ascii_dots(uint8_t dots)
{
    constexpr uint8_t upper = 0x01 | 0x08 | 0x02 | 0x10;  // dot rows 0 and 1
    static const char glyphs[4] = {' ', '\'', '.', ':'};
    return glyphs[((dots & upper) ? 1 : 0) | ((dots & ~upper) ? 2 : 0)];
}

namespace {

// Perceived brightness of each colour; 0 only for black.
void brightness_of(const Rgb* palette, int* brightness)
{
    for (int i = 0; i < 256; i++)
        brightness[i] = 299 * palette[i].r + 587 * palette[i].g + 114 * palette[i].b;
}

// Which dot each pixel column and row falls in: dot column x covers the
// pixel columns from x * 320 / dots to (x + 1) * 320 / dots, so every pixel
// belongs to exactly one dot.
void dots_of(int width, int height, int* column_dot, int* row_dot)
{
    const int dot_columns = 2 * width;
    const int dot_rows = 4 * height;
    for (int x = 0; x < frame_width; x++)
        column_dot[x] = x * dot_columns / frame_width;
    for (int y = 0; y < frame_height; y++)
        row_dot[y] = y * dot_rows / frame_height;
}

// Draws the cells of the frame rows [y_begin, y_end), whose cells start
// cleared.
void draw_rows(const unsigned char* frame, const int* brightness, const int* column_dot,
               const int* row_dot, int width, int y_begin, int y_end, BrailleCell* cells)
{
    int best[braille_most_columns];
    int best_row = -1;
    const bool skip_zeros = brightness[0] == 0;
    for (int y = y_begin; y < y_end; y++) {
        const unsigned char* row = frame + y * frame_width;
        const int dy = row_dot[y];
        if (dy / 4 != best_row) {
            best_row = dy / 4;
            for (int i = 0; i < width; i++)
                best[i] = 0;
        }
        BrailleCell* cell_row = cells + (dy / 4) * width;
        for (int x = 0; x < frame_width; x++) {
            // Most of a star field is colour 0: eight such pixels at a time
            // are passed over when colour 0 is black.
            if (skip_zeros && (x & 7) == 0) {
                uint64_t eight;
                std::memcpy(&eight, row + x, sizeof eight);
                if (eight == 0) {
                    x += 7;
                    continue;
                }
            }
            const int b = brightness[row[x]];
            if (b == 0)
                continue;
            const int dx = column_dot[x];
            BrailleCell& cell = cell_row[dx / 2];
            cell.dots |= braille_bit(dx, dy);
            if (b > best[dx / 2]) {
                best[dx / 2] = b;
                cell.colour = row[x];
            }
        }
    }
}

}  // namespace

void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells)
{
    width = std::clamp(width, 1, braille_most_columns);
    height = std::clamp(height, 1, braille_most_rows);
    int brightness[256];
    brightness_of(palette, brightness);
    int column_dot[frame_width];
    int row_dot[frame_height];
    dots_of(width, height, column_dot, row_dot);
    for (int i = 0; i < width * height; i++)
        cells[i] = BrailleCell{};
    draw_rows(frame, brightness, column_dot, row_dot, width, 0, frame_height, cells);
}

BrailleCanvas::BrailleCanvas(const Rgb* palette) { brightness_of(palette, brightness_); }

void BrailleCanvas::set_size(int width, int height)
{
    width_ = width;
    height_ = height;
    dots_of(width, height, column_dot_, row_dot_);
    drawn_ = false;
}

CellRows BrailleCanvas::draw(const unsigned char* frame, const bool* row_changed, int width, int height)
{
    width = std::clamp(width, 1, braille_most_columns);
    height = std::clamp(height, 1, braille_most_rows);
    if (width != width_ || height != height_)
        set_size(width, height);
    if (!drawn_) {
        for (int i = 0; i < width * height; i++)
            cells_[i] = BrailleCell{};
        draw_rows(frame, brightness_, column_dot_, row_dot_, width, 0, frame_height, cells_);
        drawn_ = true;
        return CellRows{0, height};
    }
    // The cell rows under frame rows that changed. A cell row covers a run
    // of frame rows; each changed run is drawn again whole.
    CellRows changed{height, 0};
    int y = 0;
    while (y < frame_height) {
        if (!row_changed[y]) {
            y++;
            continue;
        }
        const int cell_row = row_dot_[y] / 4;
        int begin = y, end = y;
        while (begin > 0 && row_dot_[begin - 1] / 4 == cell_row)
            begin--;
        while (end < frame_height && row_dot_[end] / 4 == cell_row)
            end++;
        BrailleCell* row_cells = cells_ + cell_row * width;
        for (int i = 0; i < width; i++)
            row_cells[i] = BrailleCell{};
        draw_rows(frame, brightness_, column_dot_, row_dot_, width, begin, end, cells_);
        changed.first = std::min(changed.first, cell_row);
        changed.end = std::max(changed.end, cell_row + 1);
        y = end;
    }
    return changed.empty() ? CellRows{} : changed;
}

}  // namespace pc
