#include "pc/terminal/braille.h"

#include <algorithm>

#include "pc/frame.h"

namespace pc {

uint8_t braille_bit(int dx, int dy)
{
    static const uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return bits[dy & 3][dx & 1];
}

void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells)
{
    width = std::clamp(width, 1, braille_most_columns);
    height = std::clamp(height, 1, braille_most_rows);

    // Perceived brightness of each colour; 0 only for black.
    int brightness[256];
    for (int i = 0; i < 256; i++)
        brightness[i] = 299 * palette[i].r + 587 * palette[i].g + 114 * palette[i].b;

    // Which dot each pixel column and row falls in: dot column x covers the
    // pixel columns from x * 320 / dots to (x + 1) * 320 / dots, so every
    // pixel belongs to exactly one dot.
    const int dot_columns = 2 * width;
    const int dot_rows = 4 * height;
    int column_dot[frame_width];
    int row_dot[frame_height];
    for (int x = 0; x < frame_width; x++)
        column_dot[x] = x * dot_columns / frame_width;
    for (int y = 0; y < frame_height; y++)
        row_dot[y] = y * dot_rows / frame_height;

    int best[braille_most_columns * braille_most_rows];
    for (int i = 0; i < width * height; i++) {
        cells[i] = BrailleCell{};
        best[i] = 0;
    }
    for (int y = 0; y < frame_height; y++) {
        const unsigned char* row = frame + y * frame_width;
        const int dy = row_dot[y];
        BrailleCell* cell_row = cells + (dy / 4) * width;
        int* best_row = best + (dy / 4) * width;
        for (int x = 0; x < frame_width; x++) {
            const int b = brightness[row[x]];
            if (b == 0)
                continue;
            const int dx = column_dot[x];
            BrailleCell& cell = cell_row[dx / 2];
            cell.dots |= braille_bit(dx, dy);
            if (b > best_row[dx / 2]) {
                best_row[dx / 2] = b;
                cell.colour = row[x];
            }
        }
    }
}

}  // namespace pc
