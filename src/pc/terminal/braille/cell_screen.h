// What the terminal shows of the picture, and the text that brings it up to
// date: only the cells that changed, wrapped in synchronized-output marks so
// the terminal shows the frame at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/braille/braille.h"
#include "pc/core/palette.h"

namespace pc {

enum class ColourDepth {
    direct,    // 24-bit colour
    xterm256,  // the nearest of xterm's 256 colours
    ansi16,    // the nearest of the 16 colours of ANSI terminals (30-37, 90-97)
    none,      // no colour selected at all: the terminal's own
};

class CellScreen {
public:
    CellScreen(ColourDepth depth, const Rgb* palette, Glyphs glyphs = Glyphs::braille);

    // The terminal's size and where the picture sits in it. A change makes
    // the next update draw everything.
    void set_layout(int columns, int rows, const PictureLayout& layout);
    const PictureLayout& layout() const { return layout_; }
    // The colour selection of black behind the picture in this colour depth
    // (none: nothing, the terminal's own background).
    std::string_view background() const { return {background_.text, background_.size}; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // What the terminal shows is not known any more (it was cleared, or the
    // program was stopped and resumed): the next update draws everything.
    void invalidate() { full_ = true; }

    // While kept, the terminal's bottom row is another's (the host's
    // notice): the picture's cells there are not drawn. Let go, the picture
    // is drawn whole again at the next update.
    void keep_bottom_row(bool kept)
    {
        if (bottom_kept_ && !kept)
            full_ = true;
        bottom_kept_ = kept;
    }

    // Appends to out the text that turns the picture on the terminal into
    // cells (layout().width x layout().height, row by row). Appends nothing
    // when nothing changed. A full update paints the terminal black first.
    void update(const BrailleCell* cells, std::string& out);
    // The same, when only the cell rows given can differ from the last
    // update's cells (a full update looks at them all).
    void update(const BrailleCell* cells, std::string& out, CellRows changed);

private:
    // The terminal's cursor and colour as the text so far left them; -1:
    // not known.
    struct Pen {
        int row = -1;
        int column = -1;
        int colour = -1;
    };

    // A cell of the picture that differs from what the terminal shows.
    struct Cell {
        uint16_t row;
        uint16_t column;
    };

    // An escape sequence made once.
    struct Sequence {
        uint8_t size = 0;
        char text[23] = {};
    };

    // The writers put their text at out, which has room for it, and return
    // where it ends.
    char* move_to(const BrailleCell* cells, int row, int column, char* out);
    char* put(const BrailleCell& cell, char* out);
    char* write_cell(const BrailleCell* cells, Cell cell, char* out);
    void find_changes(const BrailleCell* cells, int first_row, int end_row);
    char* write_in_order(const BrailleCell* cells, char* out);
    char* write_by_colour(const BrailleCell* cells, char* out);

    Sequence foreground_[256];  // the colour selection of each palette index
    Sequence background_;       // black
    Glyphs glyphs_;
    int most_per_cell_ = 0;     // the longest text one changed cell can take
    PictureLayout layout_;
    int columns_ = 0;
    int rows_ = 0;
    bool full_ = true;
    bool bottom_kept_ = false;
    Pen pen_;
    BrailleCell shown_[braille_most_columns * braille_most_rows];
    // The cells that differ from shown_, in screen order.
    Cell changed_[braille_most_columns * braille_most_rows];
    int changed_count_ = 0;
    // The lit ones among them (places in changed_), grouped by colour.
    uint16_t lit_order_[braille_most_columns * braille_most_rows];
    std::vector<char> in_order_;
    std::vector<char> by_colour_;
};

}  // namespace pc
