// A recorded frame read back from its PNG file, as it is stored: header,
// palette, pixel aspect and the palette index of every pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flight {

struct Picture {
    uint32_t width = 0, height = 0;
    int bit_depth = 0;
    int colour_type = -1;
    int interlace = -1;
    std::vector<uint8_t> palette;  // red, green, blue per entry
    bool has_aspect = false;       // a pHYs chunk
    uint32_t aspect_x = 0, aspect_y = 0;
    int aspect_unit = -1;
    std::vector<uint8_t> pixels;   // one index per pixel, rows top first

    int at(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }
};

// Reads a PNG file without any conversion of its samples; false and why on
// failure (also for pictures not 8-bit indexed).
bool read_picture(const std::string& path, Picture& picture, std::string& why);

struct Lit {
    int x, y, colour;
    bool operator==(const Lit&) const = default;
};

// The pixels of a frame that are not the background (index 0), in row order.
std::vector<Lit> lit_pixels(const Picture& picture);

// The palette a picture of the frame must have: the VGA colours (red,
// green, blue) of the indices 0 up to the highest one its pixels use.
std::vector<uint8_t> vga_palette_to_highest_index(const Picture& picture);

}  // namespace flight
