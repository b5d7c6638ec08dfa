// The mode 13h frame as Unicode Braille cells: each terminal cell shows 2 x 4
// dots, so 160 x 50 cells hold the 320 x 200 frame dot for pixel. A smaller
// picture keeps every lit pixel: the dots are a partition of the frame, and
// a dot is lit when any pixel of its footprint is.
#pragma once

#include <cstdint>

#include "pc/dos/frame.h"
#include "pc/core/palette.h"
#include "pc/terminal/braille/picture_layout.h"

namespace pc {

// One cell of the picture.
struct BrailleCell {
    uint8_t dots = 0;    // Braille dot bits; the glyph is U+2800 + dots
    uint8_t colour = 0;  // palette index of the brightest lit pixel (0: no dot)

    bool operator==(const BrailleCell&) const = default;
};

// The Braille bit of the dot in column dx (0, 1) and row dy (0..3) of a cell:
// dots 1, 2, 3, 7 down the left, 4, 5, 6, 8 down the right.
uint8_t braille_bit(int dx, int dy);

// How a cell is written: its Braille character, or, on a terminal that
// cannot show one (a locale that is not UTF-8), an ASCII dot.
enum class Glyphs { braille, ascii };

// The ASCII dot of a cell's dots: '\'' for dots in its upper half only, '.'
// in its lower half only, ':' in both, ' ' for none.
char ascii_dots(uint8_t dots);

// Fills width x height cells (row by row) from the 320 x 200 frame. A pixel
// is lit when its palette colour is not black; when several lit pixels meet
// in one cell, the brightest gives the cell's colour (the first of equals in
// frame order).
void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells);

// The cell rows [first, end) of a picture that may have changed.
struct CellRows {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
};

// The picture kept up to date frame after frame, as draw_braille would draw
// it: only the cell rows over frame rows that changed are drawn again.
class BrailleCanvas {
public:
    explicit BrailleCanvas(const Rgb* palette);

    // Brings the cells (width x height, clamped as by draw_braille) up to
    // the frame, whose rows differ from the frame drawn last only where
    // row_changed (frame_height flags) says so. Returns the cell rows that
    // may differ from before (all of them the first time and after a change
    // of size).
    CellRows draw(const unsigned char* frame, const bool* row_changed, int width, int height);
    const BrailleCell* cells() const { return cells_; }

private:
    void set_size(int width, int height);

    int brightness_[256];
    int width_ = 0, height_ = 0;
    int column_dot_[frame_width];
    int row_dot_[frame_height];
    bool drawn_ = false;  // cells_ hold the picture of a frame
    BrailleCell cells_[braille_most_columns * braille_most_rows];
};

}  // namespace pc
