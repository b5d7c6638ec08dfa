// The mode 13h frame as Unicode Braille cells: each terminal cell shows 2 x 4
// dots, so 160 x 50 cells hold the 320 x 200 frame dot for pixel. A smaller
// picture keeps every lit pixel: the dots are a partition of the frame, and
// a dot is lit when any pixel of its footprint is.
#pragma once

#include <cstdint>

#include "pc/palette.h"

namespace pc {

// The most cells the picture takes: one dot per pixel.
constexpr int braille_most_columns = 160;
constexpr int braille_most_rows = 50;

// Where the picture sits in a terminal of columns x rows cells.
struct PictureLayout {
    int left = 0;    // first column of the picture (0-based)
    int top = 0;     // first row
    int width = 0;   // picture size in cells
    int height = 0;
};

// Whether cell_width x cell_height (pixels, as the terminal reports them) is
// the shape of a text cell: no wider than tall, at most four times as tall.
bool plausible_cell(int cell_width, int cell_height);

// The largest picture of at most 160 x 50 cells that fits the terminal with
// the 4:3 shape of the mode 13h screen, centred. cell_width and cell_height
// give the shape of one cell in any unit (pixels); a shape that is not
// plausible_cell means unknown, taken as the common 1:2.
PictureLayout fit_picture(int columns, int rows, int cell_width, int cell_height);

// One cell of the picture.
struct BrailleCell {
    uint8_t dots = 0;    // Braille dot bits; the glyph is U+2800 + dots
    uint8_t colour = 0;  // palette index of the brightest lit pixel (0: no dot)

    bool operator==(const BrailleCell&) const = default;
};

// The Braille bit of the dot in column dx (0, 1) and row dy (0..3) of a cell:
// dots 1, 2, 3, 7 down the left, 4, 5, 6, 8 down the right.
uint8_t braille_bit(int dx, int dy);

// Fills width x height cells (row by row) from the 320 x 200 frame. A pixel
// is lit when its palette colour is not black; when several lit pixels meet
// in one cell, the brightest gives the cell's colour (the first of equals in
// frame order).
void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells);

}  // namespace pc
