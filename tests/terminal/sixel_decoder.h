// A sixel decoder for the tests: a terminal that shows sixel images the way
// xterm (as a VT340) does. An image starts at the top-left pixel of the
// cursor's cell; its raster attributes give its size, and nothing is drawn
// beyond it; with P2 = 1 only the sixels' set bits are painted; colours are
// RGB percentages. Whatever else the encoder might write is a failure, and
// so is an image that reaches the pane's last row (it would scroll the
// screen) or leaves the pane.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "terminal/pixel_screen.h"

namespace picture_test {

// A colour component as a sixel percentage, and what a terminal makes of
// the percentage.
inline int sixel_percent(int v) { return (v * 100 + 127) / 255; }
inline int from_percent(int p) { return (p * 255 + 50) / 100; }
// Takes and returns 0xRRGGBB. The trip through percentages loses precision: 170 becomes 67
// percent, which comes back as 171. Expected colours must therefore pass through here before they
// are compared with the screen.
inline uint32_t through_sixel(uint32_t c)
{
    const int r = from_percent(sixel_percent(int(c >> 16))), g = from_percent(sixel_percent(int((c >> 8) & 255))),
              b = from_percent(sixel_percent(int(c & 255)));
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

struct SixelImage {
    int left, top, width, height;  // pixels
    // The registers it set: number -> percentages.
    std::map<int, std::vector<int>> registers;
};

// Pixels and the list of images persist between runs, so a later image is painted over what
// earlier ones left, and a test can check both the final screen and what each update sent.
class SixelTerminal {
public:
    SixelTerminal(int columns, int rows, int cell_width, int cell_height)
        : screen(columns, rows, cell_width, cell_height)
    {
    }

    PixelScreen screen;
    std::vector<SixelImage> images;  // every image drawn, in order

    bool run(const std::string& text, std::string& why)
    {
        size_t i = 0;
        // The loop has no step of its own: it relies on the handlers to move i past the sequence
        // they read.
        while (i < text.size()) {
            if (text[i] == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
                if (!screen.control(text, i, why))
                    return false;
            } else if (text[i] == 0x1b && i + 1 < text.size() && text[i + 1] == 'P') {
                if (!sixel(text, i, why))
                    return false;
            } else {
                why = "a byte outside any sequence: " + std::to_string((unsigned char)text[i]);
                return false;
            }
        }
        return true;
    }

private:
    // Reads unsigned decimal digits and leaves i on the first byte after them. Without a digit at
    // i it returns false and changes neither i nor value.
    static bool number(const std::string& t, size_t& i, int& value)
    {
        if (i >= t.size() || t[i] < '0' || t[i] > '9')
            return false;
        value = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            value = value * 10 + (t[i++] - '0');
        return true;
    }

    // Expects i at the ESC and works on j, so i moves only when the whole image was accepted. The
    // image is listed only then too, but its pixels are painted as they are read, so a failure
    // midway leaves those already drawn.
    bool sixel(const std::string& t, size_t& i, std::string& why)
    {
        // ESC P P1 ; P2 ; P3 q
        size_t j = i + 2;
        int p[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++) {
            if (!number(t, j, p[k]) || j >= t.size() || t[j] != (k < 2 ? ';' : 'q')) {
                why = "a DCS that is not P1;P2;P3 q";
                return false;
            }
            j++;
        }
        if (p[1] != 1) {
            why = "P2 is not 1: the sixels' zero bits would be painted";
            return false;
        }
        SixelImage image{screen.cursor_column * screen.cell_width, screen.cursor_row * screen.cell_height, 0, 0, {}};
        if (j >= t.size() || t[j] != '"') {
            why = "no raster attributes";
            return false;
        }
        j++;
        int raster[4];
        for (int k = 0; k < 4; k++) {
            // Only the first three numbers need a ';' after them; whatever follows the fourth is
            // left for the loop below.
            if (!number(t, j, raster[k]) || (k < 3 && (j >= t.size() || t[j] != ';'))) {
                why = "raster attributes not Pan;Pad;Ph;Pv";
                return false;
            }
            if (k < 3)
                j++;
        }
        if (raster[0] != 1 || raster[1] != 1) {
            why = "pixels not 1:1";
            return false;
        }
        image.width = raster[2];
        image.height = raster[3];
        if (image.left + image.width > screen.width || image.top + image.height > screen.height) {
            why = "an image beyond the pane";
            return false;
        }
        // With 50 rows of 16 pixels, an image may end at 784 at the lowest, although the pane is
        // 800 high.
        if (image.top + image.height > (screen.rows - 1) * screen.cell_height) {
            why = "an image that reaches the last row (the screen would scroll)";
            return false;
        }
        // Starts empty for each image, so an image must set every register it selects and cannot
        // lean on those of an earlier one.
        std::map<int, uint32_t> colour;
        // A reg of -1 means no colour is selected yet. x counts pixel columns from the image's
        // left edge, band counts strips six pixels high.
        int reg = -1, x = 0, band = 0;
        for (;;) {
            if (j >= t.size()) {
                why = "a sixel image that does not end";
                return false;
            }
            const char c = t[j];
            if (c == 0x1b) {
                if (j + 1 >= t.size() || t[j + 1] != '\\') {
                    why = "ESC inside a sixel image";
                    return false;
                }
                i = j + 2;
                images.push_back(image);
                return true;
            }
            if (c == '#') {
                j++;
                int n;
                if (!number(t, j, n)) {
                    why = "# without a number";
                    return false;
                }
                // A number followed by ';' sets a register without selecting it; a number alone
                // selects one for the sixels that follow.
                if (j < t.size() && t[j] == ';') {
                    int v[4];
                    for (int k = 0; k < 4; k++) {
                        // Steps over the ';' before each component, the first being the one just
                        // seen after the register number.
                        j++;
                        if (!number(t, j, v[k]) || (k < 3 && (j >= t.size() || t[j] != ';'))) {
                            why = "a colour not Pu;Px;Py;Pz";
                            return false;
                        }
                    }
                    if (v[0] != 2 || v[1] > 100 || v[2] > 100 || v[3] > 100) {
                        why = "a colour not in RGB percentages";
                        return false;
                    }
                    image.registers[n] = {v[1], v[2], v[3]};
                    // Pixels hold colours, not register numbers, so setting a register again does
                    // not alter what is already painted.
                    colour[n] = uint32_t(from_percent(v[1])) << 16 | uint32_t(from_percent(v[2])) << 8 |
                                uint32_t(from_percent(v[3]));
                } else {
                    if (!colour.count(n)) {
                        why = "register " + std::to_string(n) + " used but not set";
                        return false;
                    }
                    reg = n;
                }
                continue;
            }
            int repeat = 1;
            if (c == '!') {
                j++;
                if (!number(t, j, repeat) || j >= t.size()) {
                    why = "! without a count";
                    return false;
                }
            }
            // Without a '!', this is c itself; after one, it is the byte following the count,
            // which is then painted that many times.
            const char s = t[j++];
            if (s == '$') {
                // Back to the left edge in the same band, so that another colour can be laid over
                // the same six rows.
                x = 0;
            } else if (s == '-') {
                x = 0;
                band++;
            } else if (s >= '?' && s <= '~') {
                // '?' has no bits set and paints nothing, so it may skip columns before a colour
                // is chosen. Refusing the others keeps colour[reg] below from being looked up with
                // -1.
                if (reg < 0 && s != '?') {
                    why = "sixels before any colour";
                    return false;
                }
                // The lowest bit is the top pixel: 'B' gives 3, the upper two of the six.
                const int bits = s - '?';
                for (int k = 0; k < repeat; k++, x++)
                    for (int b = 0; b < 6; b++) {
                        const int y = band * 6 + b;
                        // Bits beyond the raster size are dropped, while x still advances. An
                        // image 784 high ends inside band 130, which covers rows 780 to 785, so
                        // its last two rows are never painted.
                        if ((bits >> b & 1) && x < image.width && y < image.height)
                            screen.at(image.left + x, image.top + y) = colour[reg];
                    }
            } else {
                why = std::string("an unknown byte in a sixel image: ") + s;
                return false;
            }
        }
    }
};

}  // namespace picture_test
