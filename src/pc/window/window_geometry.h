// Where the 320 x 200 frame goes in a window: the 4:3 picture as large as
// fits, centred; the whole-number enlargement that comes before the smooth
// one; and the way back from a window position to a frame pixel.
#pragma once

#include "pc/dos/frame.h"

namespace pc {

// The smallest window: the frame's width, and the height that gives it the
// 4:3 shape of the screen it was made for (320 x 240). Larger windows are
// whole multiples of it.
constexpr int smallest_window_width = frame_width;
constexpr int smallest_window_height = frame_width * 3 / 4;

struct Rect {
    int x, y, w, h;
};

// The 4:3 picture inside an area of width x height, as large as fits and
// centred (the rest stays black).
Rect picture_in(int width, int height);

// Sharp bilinear scaling: the frame (or another picture: the console's) is
// first enlarged by whole numbers with nearest-neighbour sampling (every
// pixel a block of x by y), then smoothly to the picture's size. The factors
// are the largest that do not exceed the picture (at least 1) and keep the
// enlarged source within the largest texture the renderer takes (0: no
// limit).
struct Prescale {
    int x, y;
};
Prescale prescale_for(const Rect& picture, int max_texture_width, int max_texture_height,
                      int source_width = frame_width, int source_height = frame_height);

// The frame pixel (0..319, 0..199) under a window position, given where the
// picture lies in the window (in the same units); positions outside the
// picture give the nearest edge pixel.
void frame_pixel_at(const Rect& picture, int wx, int wy, int& px, int& py);

// The default window: the smallest window enlarged n times, the largest
// n up to 3 that fits the usable desktop area (at least 1).
int default_window_scale(int usable_width, int usable_height);

}  // namespace pc
