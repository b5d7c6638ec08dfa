// Where the Braille picture of the mode 13h frame sits in a terminal: the
// largest 4:3 picture of at most one dot per pixel that fits, centred.
#pragma once

namespace pc {

// A positive quotient rounded to the nearest integer.
inline long rounded_quotient(long num, long den) { return (num * 2 + den) / (den * 2); }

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

}  // namespace pc
