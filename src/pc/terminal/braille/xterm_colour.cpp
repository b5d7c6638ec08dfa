#include "pc/terminal/braille/xterm_colour.h"

namespace pc {

namespace {

constexpr uint8_t cube_level[6] = {0, 95, 135, 175, 215, 255};

// Distance weighted by how strongly the eye sees each component.
long distance(Rgb a, Rgb b)
{
    const long dr = long(a.r) - b.r, dg = long(a.g) - b.g, db = long(a.b) - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

Rgb xterm_colour(int index)
{
    if (index < 16)
        index = 16;
    if (index > 255)
        index = 255;
    if (index >= 232) {
        const uint8_t v = uint8_t(8 + 10 * (index - 232));
        return Rgb{v, v, v};
    }
    const int n = index - 16;
    return Rgb{cube_level[n / 36], cube_level[(n / 6) % 6], cube_level[n % 6]};
}

int nearest_xterm_colour(Rgb c)
{
    int best = 16;
    long best_distance = distance(c, xterm_colour(16));
    for (int i = 17; i < 256; i++) {
        const long d = distance(c, xterm_colour(i));
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

int nearest_ansi_colour(Rgb c)
{
    // The VGA text colour of each ANSI colour number (VGA counts blue, green,
    // cyan, red, ...; ANSI red, green, yellow, blue, ...).
    static const int vga_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const Rgb* vga = vga_palette8();
    int best = 1;
    long best_distance = distance(c, vga[vga_of_ansi[1]]);
    for (int n = 2; n < 16; n++) {
        const long d = distance(c, vga[vga_of_ansi[n % 8] + (n >= 8 ? 8 : 0)]);
        if (d < best_distance) {
            best = n;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace pc
