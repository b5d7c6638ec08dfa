/*
 * Tries the full height first and derives the width from the 4:3 shape; only when that is too wide
 * does the width lead and the height follow. Both are held to at least one cell, even for a
 * terminal of size zero.
 */
#include "pc/terminal/braille/picture_layout.h"

#include <algorithm>

namespace pc {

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
    const int most_width = std::clamp(columns, 1, braille_most_columns);
    const int most_height = std::clamp(rows, 1, braille_most_rows);

    // 4:3 on the screen: width x cell_width / (height x cell_height) = 4 / 3.
    PictureLayout p;
    p.height = most_height;
    p.width = int(rounded_quotient(4L * p.height * cell_height, 3L * cell_width));
    // In 40 x 24 cells of 1:2, height 24 asks for width 64; cut to 40, it gives height 15.
    if (p.width > most_width) {
        p.width = most_width;
        p.height = std::clamp(int(rounded_quotient(3L * p.width * cell_width, 4L * cell_height)), 1,
                           most_height);
    }
    p.width = std::clamp(p.width, 1, most_width);
    p.left = columns > p.width ? (columns - p.width) / 2 : 0;
    p.top = rows > p.height ? (rows - p.height) / 2 : 0;
    return p;
}

}  // namespace pc
