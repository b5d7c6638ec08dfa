/*
 * Shrinks the 320 x 200 frame into text cells of 2 x 4 dots. fit_picture chooses the picture's
 * size and place from the terminal's size and cell shape, and draw_braille fills that many cells.
 * Both clamp to 160 x 50 cells and to at least one, so a size from the first passes through the
 * second unchanged. Nothing is kept between calls.
 */
#include "pc/braille.h"

#include "pc/pc.h"

namespace pc {

namespace {

int bounded(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// A positive quotient rounded to the nearest integer.
long rounded_quotient(long num, long den) { return (num * 2 + den) / (den * 2); }

}  // namespace

bool plausible_cell(int cell_width, int cell_height)
{
    return cell_width > 0 && cell_height >= cell_width && cell_height <= 4 * cell_width;
}

PictureLayout fit_picture(int columns, int rows, int cell_width, int cell_height)
{
    if (!plausible_cell(cell_width, cell_height)) {
        cell_width = 1;
        cell_height = 2;
    }
    const int most_width = bounded(columns, 1, braille_most_columns);
    const int most_height = bounded(rows, 1, braille_most_rows);

    // 4:3 on the screen: width x cell_width / (height x cell_height) = 4 / 3.
    PictureLayout p;
    // Full height is tried first. 80 x 24 cells of 8 x 16 pixels give height 24 and width 64, with
    // left 8. With 40 columns, 64 is too wide, so width becomes 40, height 15 and top 4.
    p.height = most_height;
    p.width = int(rounded_quotient(4L * p.height * cell_height, 3L * cell_width));
    if (p.width > most_width) {
        p.width = most_width;
        p.height = bounded(int(rounded_quotient(3L * p.width * cell_width, 4L * cell_height)), 1,
                           most_height);
    }
    p.width = bounded(p.width, 1, most_width);
    p.left = columns > p.width ? (columns - p.width) / 2 : 0;
    p.top = rows > p.height ? (rows - p.height) / 2 : 0;
    return p;
}

uint8_t braille_bit(int dx, int dy)
{
    // The masks let callers pass dot positions counted over the whole picture: column 5, row 6
    // gives bits[2][1], 0x20.
    static const uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return bits[dy & 3][dx & 1];
}

void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells)
{
    // cells needs room for the clamped size, and its rows are the clamped width apart.
    width = bounded(width, 1, braille_most_columns);
    height = bounded(height, 1, braille_most_rows);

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
            // best starts at 0 and a lit pixel is above 0, so a cell with dots always takes a lit
            // pixel's colour.
            if (b > best_row[dx / 2]) {
                best_row[dx / 2] = b;
                cell.colour = row[x];
            }
        }
    }
}

}  // namespace pc
