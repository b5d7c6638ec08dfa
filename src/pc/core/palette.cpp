#include "pc/core/palette.h"

namespace pc {

namespace {

struct Palette {
    Rgb six[256];
    Rgb eight[256];

    Palette()
    {
        // 0-15: the sixteen colours of the text modes.
        static const Rgb sixteen[16] = {
            {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
            {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
        };
        // 16-31: a grey ramp.
        static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
        // 32-247: nine wheels of 24 hues, bright, middle and dark, each in
        // strong, medium and pale saturation; a wheel is made of five levels.
        static const uint8_t levels[9][5] = {
            {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
            {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
            {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
        };
        // Each hue as the level index of red, green and blue: from blue over
        // magenta, red, yellow, green and cyan back toward blue.
        static const uint8_t wheel[24][3] = {
            {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
            {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
            {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
        };
        for (int i = 0; i < 16; i++) {
            six[i] = sixteen[i];
            six[16 + i] = Rgb{grey[i], grey[i], grey[i]};
        }
        for (int block = 0; block < 9; block++)
            for (int hue = 0; hue < 24; hue++) {
                const uint8_t* l = levels[block];
                const uint8_t* h = wheel[hue];
                six[32 + block * 24 + hue] = Rgb{l[h[0]], l[h[1]], l[h[2]]};
            }
        // 248-255: black.
        for (int i = 248; i < 256; i++)
            six[i] = Rgb{0, 0, 0};
        for (int i = 0; i < 256; i++) {
            const Rgb c = six[i];
            eight[i] = Rgb{uint8_t((c.r << 2) | (c.r >> 4)), uint8_t((c.g << 2) | (c.g >> 4)),
                           uint8_t((c.b << 2) | (c.b >> 4))};
        }
    }
};

const Palette& palette()
{
    static const Palette p;
    return p;
}

}  // namespace

const Rgb* vga_palette6() { return palette().six; }
const Rgb* vga_palette8() { return palette().eight; }

}  // namespace pc
