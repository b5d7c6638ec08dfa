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

// A colour's perceived brightness (ITU-R BT.601 weights, times 1000); 0
// only for black.
inline int perceived_brightness(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

}  // namespace pc
