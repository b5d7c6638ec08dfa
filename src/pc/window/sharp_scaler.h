// Sharp bilinear scaling done by the processor, for windows without a
// graphics processor to do it: the 320 x 200 frame of palette indices to a
// picture of any size, as if enlarged by whole numbers with nearest-neighbour
// sampling and then smoothly to the final size. Between frames only the
// picture around the frame pixels that changed is drawn again.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/frame.h"
#include "pc/window/window_geometry.h"

namespace pc {

class SharpScaler {
public:
    // The picture's size, and the 32-bit pixel of every palette index (in
    // the picture's own format, 8 bits a channel). Forgets what was drawn.
    void set_picture(int width, int height, const uint32_t* colours);

    // Draws the frame into the picture (pitch in pixels); everything when
    // full is set or nothing was drawn before, otherwise only what differs
    // from the frame drawn last. Returns the rows and columns drawn (w or h
    // 0 when nothing changed).
    Rect draw(const unsigned char* frame, uint32_t* picture, int pitch, bool full);

private:
    // One output column (or row) reads two neighbouring frame columns
    // (rows), the second with this weight out of 256.
    struct Tap {
        uint16_t first, second;
        uint16_t weight;
    };
    struct Span {
        int begin = 0, end = 0;  // output columns (rows) a frame column (row) reaches
    };
    static void make_taps(int out, int in, int prescale, std::vector<Tap>& taps, Span* reach);
    void draw_block(const unsigned char* frame, uint32_t* picture, int pitch, int x0, int x1, int y0,
                    int y1) const;

    int width_ = 0, height_ = 0;
    uint32_t colours_[256] = {};
    std::vector<Tap> columns_, rows_;
    Span column_reach_[frame_width];
    Span row_reach_[frame_height];
    unsigned char drawn_[frame_width * frame_height] = {};
    bool have_drawn_ = false;
};

}  // namespace pc
