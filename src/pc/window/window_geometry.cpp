#include "pc/window/window_geometry.h"

#include <algorithm>

#include "pc/dos/frame.h"

namespace pc {

Rect picture_in(int width, int height)
{
    if (width <= 0 || height <= 0)
        return Rect{0, 0, 0, 0};
    // Widths and heights in 64-bit products: no overflow for any int size.
    // The height first, then the width nearest to 4:3 of it.
    const int h = int(std::min<long long>(height, (long long)width * 3 / 4));
    const int w = int(std::min<long long>(width, ((long long)h * 4 + 1) / 3));
    return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

Prescale prescale_for(const Rect& picture, int max_texture_width, int max_texture_height, int source_width,
                      int source_height)
{
    Prescale p{picture.w / source_width, picture.h / source_height};
    if (max_texture_width > 0 && p.x > max_texture_width / source_width)
        p.x = max_texture_width / source_width;
    if (max_texture_height > 0 && p.y > max_texture_height / source_height)
        p.y = max_texture_height / source_height;
    if (p.x < 1)
        p.x = 1;
    if (p.y < 1)
        p.y = 1;
    return p;
}

void frame_pixel_at(const Rect& picture, int wx, int wy, int& px, int& py)
{
    if (picture.w <= 0 || picture.h <= 0) {
        px = py = 0;
        return;
    }
    const long long dx = (long long)wx - picture.x;
    const long long dy = (long long)wy - picture.y;
    // Floor division, so positions left of or above the picture stay outside.
    const long long fx = dx >= 0 ? dx * frame_width / picture.w : -1;
    const long long fy = dy >= 0 ? dy * frame_height / picture.h : -1;
    px = int(std::clamp<long long>(fx, 0, frame_width - 1));
    py = int(std::clamp<long long>(fy, 0, frame_height - 1));
}

int default_window_scale(int usable_width, int usable_height)
{
    int n = 3;
    while (n > 1 && (smallest_window_width * n > usable_width || smallest_window_height * n > usable_height))
        n--;
    return n;
}

}  // namespace pc
