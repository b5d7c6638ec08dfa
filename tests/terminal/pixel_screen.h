// What the tests of the picture encoders share: a terminal pane of pixels,
// the control sequences both encoders write around their pictures, and the
// picture a frame must give, worked out here on its own from the frame.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/dos/frame.h"
#include "pc/core/palette.h"

namespace picture_test {

constexpr uint32_t never_drawn = 0xFF00FF;

inline uint32_t rgb(const pc::Rgb& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The pane's pixels, and the cursor, as the text so far left them.
struct PixelScreen {
    PixelScreen(int columns, int rows, int cell_width, int cell_height)
        : columns(columns), rows(rows), cell_width(cell_width), cell_height(cell_height),
          width(columns * cell_width), height(rows * cell_height),
          pixels(size_t(width) * size_t(height), never_drawn)
    {
    }
    int columns, rows, cell_width, cell_height;
    int width, height;
    std::vector<uint32_t> pixels;
    int cursor_row = 0, cursor_column = 0;  // 0-based cell
    int clears = 0;
    int sync_begins = 0, sync_ends = 0;

    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // Carries out ESC [ params final at text[i] (i at the ESC); false with
    // why for anything the encoders do not write.
    bool control(const std::string& text, size_t& i, std::string& why)
    {
        size_t j = i + 2;
        while (j < text.size() && text[j] >= 0x20 && text[j] <= 0x3F)
            j++;
        if (j >= text.size()) {
            why = "a control sequence cut off";
            return false;
        }
        const std::string params = text.substr(i + 2, j - i - 2);
        const char final_byte = text[j];
        i = j + 1;
        if (final_byte == 'H') {
            int row = 1, column = 1;
            if (std::sscanf(params.c_str(), "%d;%d", &row, &column) != 2) {
                why = "a cursor move without row and column: " + params;
                return false;
            }
            cursor_row = row - 1;
            cursor_column = column - 1;
            if (cursor_row < 0 || cursor_row >= rows || cursor_column < 0 || cursor_column >= columns) {
                why = "the cursor moved outside the pane: " + params;
                return false;
            }
            return true;
        }
        if (final_byte == 'J' && params == "2") {
            // The display set a black background before.
            std::fill(pixels.begin(), pixels.end(), 0u);
            clears++;
            return true;
        }
        if (params == "?2026" && (final_byte == 'h' || final_byte == 'l')) {
            (final_byte == 'h' ? sync_begins : sync_ends)++;
            return true;
        }
        why = "an unknown control sequence: " + params + final_byte;
        return false;
    }
};

// Where a test expects the picture, in the pane's pixels.
struct Rect {
    int left, top, width, height;
};

// The frame pixel a device pixel of the picture shows: pixel column x of a
// picture w wide is frame column floor(x * 320 / w) (and rows the same way).
inline int frame_column(int x, int w) { return int(long(x) * pc::frame_width / w); }
inline int frame_row(int y, int h) { return int(long(y) * pc::frame_height / h); }

// The colour the pane must show at (x, y): the frame's inside the picture,
// black around it.
inline uint32_t expected_colour(const unsigned char* frame, const pc::Rgb* palette, const Rect& r, int x, int y)
{
    if (x < r.left || y < r.top || x >= r.left + r.width || y >= r.top + r.height)
        return 0;
    const int fx = frame_column(x - r.left, r.width), fy = frame_row(y - r.top, r.height);
    return rgb(palette[frame[fy * pc::frame_width + fx]]);
}

// Whether every pixel of a pane width x height reads (got) as expected
// (want); the first few that differ, and how many do, in why.
template <class Want, class Got>
bool every_pixel_as_expected(int width, int height, Want want, Got got, std::string& why)
{
    int wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32_t expected = want(x, y);
            const uint32_t read = got(x, y);
            if (read != expected && wrong++ < 5) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d): %06X, not %06X; ", x, y, read, expected);
                why += line;
            }
        }
    if (wrong)
        why += std::to_string(wrong) + " pixels wrong";
    return wrong == 0;
}

// A frame of chosen pixels: corners, neighbours of different colours, a run
// of one colour, a colour the palette shows black, one of the gray ramp.
inline std::vector<unsigned char> known_frame()
{
    std::vector<unsigned char> f(pc::frame_bytes, 0);
    auto put = [&](int x, int y, int colour) { f[size_t(y * pc::frame_width + x)] = uint8_t(colour); };
    put(0, 0, 15);
    put(319, 199, 4);
    put(319, 0, 9);
    put(0, 199, 10);
    put(160, 100, 40);
    put(100, 50, 1);
    put(101, 50, 2);
    put(100, 51, 1);
    put(101, 51, 14);
    put(10, 10, 250);  // black in the palette
    put(33, 150, 24);
    for (int x = 200; x <= 210; x++)
        put(x, 120, 14);
    for (int y = 60; y < 70; y++)
        put(250, y, 5);
    return f;
}

}  // namespace picture_test
