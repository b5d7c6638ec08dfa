// The host's notice as pixels, and laying it over a window's picture: the
// same for every window of the PC, whatever makes the letters (SDL2_ttf in
// the SDL window, GDI on Windows). It touches no device.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/window/window_geometry.h"

namespace pc {

// The notice as pixels: where it lies in the painter's pixels, and its
// coverage, w x h values from 0 (the band alone) to 255 (the text alone).
struct NoticePicture {
    Rect at{0, 0, 0, 0};
    std::vector<uint8_t> coverage;
};

// A pixel of 8-bit channels (in any order, the text being white) with the
// notice over it at this coverage.
inline uint32_t under_notice(uint32_t pixel, unsigned coverage)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned band = ((pixel >> shift) & 0xFF) * 2 / 5;  // darkened to 40 %
        out |= uint32_t(band + (255 - band) * coverage / 255) << shift;
    }
    return out;
}

// Lays the notice over 32-bit pixels of 8-bit channels (a window's
// surface), keeping what it covers so that lift can put it back before the
// picture beneath is painted again.
class NoticeOverlay {
public:
    // Puts back what the notice covered; returns where that was (w 0 when
    // nothing).
    Rect lift(uint32_t* pixels, int pitch_pixels);
    // Keeps what is beneath and lays the notice over it (clipped to the
    // surface of width x height); returns where (w 0 when nothing).
    Rect lay(const NoticePicture* notice, uint32_t* pixels, int pitch_pixels, int width, int height);
    // The surface was painted afresh: nothing of the notice is on it.
    void forget() { at_ = Rect{0, 0, 0, 0}; }

private:
    Rect at_{0, 0, 0, 0};
    std::vector<uint32_t> under_;
};

}  // namespace pc
