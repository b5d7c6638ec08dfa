// Sharp bilinear scaling done by the processor, for windows without a
// graphics processor to do it: a picture of palette indices (the 320 x 200
// frame, or the console's 640 x 400 text-mode picture with brightness as the
// index) to a picture of any size, as if enlarged by whole numbers with
// nearest-neighbour sampling and then smoothly to the final size. Between
// frames only the picture around the source pixels that changed is drawn
// again.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/dos/frame.h"
#include "pc/window/window_geometry.h"

namespace pc {

class SharpScaler {
public:
    // The picture's size, the 32-bit pixel of every index (in the
    // picture's own format, 8 bits a channel), and the source's size.
    // Forgets what was drawn.
    void set_picture(int width, int height, const uint32_t* colours, int source_width = frame_width,
                     int source_height = frame_height);

    // Draws the source into the picture (pitch in pixels): everything when
    // all is set or nothing was drawn before; otherwise only around the
    // pixels of the rows flagged in row_changed that differ from before (the
    // source drawn last). Returns the rectangles drawn (none when nothing
    // changed): the blocks around the changed pixels, those of a source row
    // that lie close joined, so that the copy to the screen follows what
    // changed in a few dozen rectangles.
    const std::vector<Rect>& draw(const unsigned char* source, const unsigned char* before, const bool* row_changed,
                                  uint32_t* picture, int pitch, bool all);

private:
    // One output column (or row) reads two neighbouring source columns
    // (rows), the second with this weight out of 256.
    struct Tap {
        uint16_t first, second;
        uint16_t weight;
    };
    struct Span {
        int begin = 0, end = 0;  // output columns (rows) a source column (row) reaches
    };
    static void make_taps(int out, int in, int prescale, std::vector<Tap>& taps, std::vector<Span>& reach);
    void draw_block(const unsigned char* source, uint32_t* picture, int pitch, int x0, int x1, int y0,
                    int y1) const;

    int width_ = 0, height_ = 0;
    int source_width_ = frame_width, source_height_ = frame_height;
    uint32_t colours_[256] = {};
    std::vector<Tap> columns_, rows_;
    std::vector<Span> column_reach_, row_reach_;
    std::vector<Rect> drawn_;
    bool have_drawn_ = false;
};

}  // namespace pc
