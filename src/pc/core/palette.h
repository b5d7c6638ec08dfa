// The default palette of VGA mode 13h: 256 entries of 6-bit red, green, blue.
#pragma once

#include <cstdint>

namespace pc {

struct Rgb {
    uint8_t r, g, b;
};

// The palette as the VGA holds it: 6-bit components (0..63).
const Rgb* vga_palette6();

// The same colours as 8-bit components: v shows as (v << 2) | (v >> 4).
const Rgb* vga_palette8();

// The colour a brightness (0..255) of the console's picture shows: that
// share of the text mode's own light grey (colour 7).
inline Rgb console_grey(int brightness)
{
    const Rgb grey = vga_palette8()[7];
    return Rgb{uint8_t(grey.r * brightness / 255), uint8_t(grey.g * brightness / 255),
               uint8_t(grey.b * brightness / 255)};
}

// A colour's perceived brightness (ITU-R BT.601 weights, times 1000); 0
// only for black.
inline int perceived_brightness(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

}  // namespace pc
