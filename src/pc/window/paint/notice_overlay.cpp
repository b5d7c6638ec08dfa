/*
 * Blends the notice into a 32-bit pixel buffer and can undo it: lay saves the pixels it is about
 * to change in under_ and their rectangle in at_, and lift copies them back. The picture must not
 * be repainted between the two, or lift would restore stale pixels over it; after a full repaint,
 * forget takes lift's place.
 */
#include "pc/window/paint/notice_overlay.h"

#include <algorithm>
#include <cstddef>

namespace pc {

Rect NoticeOverlay::lift(uint32_t* pixels, int pitch_pixels)
{
    const Rect was = at_;
    for (int y = 0; y < at_.h; y++)
        std::copy_n(under_.begin() + std::ptrdiff_t(y) * at_.w, at_.w,
                    pixels + std::ptrdiff_t(at_.y + y) * pitch_pixels + at_.x);
    at_ = Rect{0, 0, 0, 0};
    return was;
}

Rect NoticeOverlay::lay(const NoticePicture* notice, uint32_t* pixels, int pitch_pixels, int width, int height)
{
    at_ = Rect{0, 0, 0, 0};
    if (!notice)
        return at_;
    const Rect n = notice->at;
    const int x0 = std::max(n.x, 0), y0 = std::max(n.y, 0);
    const int x1 = std::min(n.x + n.w, width), y1 = std::min(n.y + n.h, height);
    if (x1 <= x0 || y1 <= y0)
        return at_;
    at_ = Rect{x0, y0, x1 - x0, y1 - y0};
    under_.resize(size_t(at_.w) * size_t(at_.h));
    for (int y = y0; y < y1; y++) {
        uint32_t* row = pixels + std::ptrdiff_t(y) * pitch_pixels;
        // Coverage rows keep the unclipped width n.w, so clipped values are skipped: with n.x =
        // -10 and x0 = 0, each row starts at its eleventh value.
        const uint8_t* cover = notice->coverage.data() + size_t(y - n.y) * size_t(n.w) + size_t(x0 - n.x);
        std::copy_n(row + x0, at_.w, under_.begin() + std::ptrdiff_t(y - y0) * at_.w);
        for (int x = x0; x < x1; x++)
            row[x] = under_notice(row[x], cover[x - x0]);
    }
    return at_;
}

}  // namespace pc
