#include "pc/terminal/braille/braille.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

uint8_t braille_bit(int dx, int dy)
{
    static const uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    return bits[dy & 3][dx & 1];
}

char ascii_dots(uint8_t dots)
{
    constexpr uint8_t upper = 0x01 | 0x08 | 0x02 | 0x10;  // dot rows 0 and 1
    static const char glyphs[4] = {' ', '\'', '.', ':'};
    return glyphs[((dots & upper) ? 1 : 0) | ((dots & ~upper) ? 2 : 0)];
}

namespace {

// Perceived brightness of each colour; 0 only for black.
void brightness_of(const Rgb* palette, int* brightness)
{
    for (int i = 0; i < 256; i++)
        brightness[i] = perceived_brightness(palette[i]);
}

// Clears n cells (no dots, colour 0: all bytes zero), a whole row at once.
void clear(BrailleCell* cells, int n)
{
    static_assert(sizeof(BrailleCell) == 2 && std::is_trivially_copyable_v<BrailleCell>);
    std::memset(static_cast<void*>(cells), 0, sizeof(BrailleCell) * size_t(n));
}

// Which dot each pixel column and row falls in: dot column x covers the
// pixel columns from x * 320 / dots to (x + 1) * 320 / dots, so every pixel
// belongs to exactly one dot.
void dots_of(int width, int height, int* column_dot, int* row_dot)
{
    const int dot_columns = 2 * width;
    const int dot_rows = 4 * height;
    for (int x = 0; x < frame_width; x++)
        column_dot[x] = x * dot_columns / frame_width;
    for (int y = 0; y < frame_height; y++)
        row_dot[y] = y * dot_rows / frame_height;
}

// Lights the dot of the pixel at column x in its cell; the brightest pixel
// gives the cell its colour (the first of equals). A cell without dots yet
// has no colour to beat.
inline void light(const unsigned char* row, int x, int b, const int* brightness, const int* column_dot,
                  uint8_t row_bits_left, uint8_t row_bits_right, BrailleCell* cell_row)
{
    const int dx = column_dot[x];
    BrailleCell& cell = cell_row[dx >> 1];
    if (cell.dots == 0 || b > brightness[cell.colour])
        cell.colour = row[x];
    cell.dots |= (dx & 1) ? row_bits_right : row_bits_left;
}

// Where the pixels of a frame row that are not colour 0 are: bit x % 64 of
// word x / 64 for pixel x.
struct RowMask {
    uint64_t words[frame_width / 64];
};

RowMask pixels_not_zero(const unsigned char* row)
{
    static_assert(frame_width % 64 == 0, "a row is read 64 pixels at a time");
    RowMask m;
#if defined(__SSE2__)
    // Sixteen pixels at a time, compared with zero at once.
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < frame_width / 64; k++) {
        uint64_t word = 0;
        for (int i = 0; i < 4; i++) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 64 * k + 16 * i));
            const unsigned zeros = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
            word |= uint64_t(~zeros & 0xFFFFu) << (16 * i);
        }
        m.words[k] = word;
    }
#else
    for (int k = 0; k < frame_width / 64; k++) {
        uint64_t word = 0;
        for (int i = 0; i < 64; i++)
            word |= uint64_t(row[64 * k + i] != 0) << i;
        m.words[k] = word;
    }
#endif
    return m;
}

// Draws the cells of the frame rows [y_begin, y_end), whose cells start
// cleared.
void draw_rows(const unsigned char* frame, const int* brightness, const int* column_dot,
               const int* row_dot, int width, int y_begin, int y_end, BrailleCell* cells)
{
    const bool skip_zeros = brightness[0] == 0;
    for (int y = y_begin; y < y_end; y++) {
        const unsigned char* row = frame + y * frame_width;
        const int dy = row_dot[y];
        const uint8_t left = braille_bit(0, dy), right = braille_bit(1, dy);
        BrailleCell* cell_row = cells + (dy / 4) * width;
        if (!skip_zeros) {
            for (int x = 0; x < frame_width; x++)
                if (const int b = brightness[row[x]]; b != 0)
                    light(row, x, b, brightness, column_dot, left, right, cell_row);
            continue;
        }
        // Most of a star field is colour 0, which is black: only the other
        // pixels are looked at, found from a mask of the row, so that the
        // work goes with the stars and not with the row's length.
        const RowMask m = pixels_not_zero(row);
        for (int k = 0; k < frame_width / 64; k++) {
            for (uint64_t bits = m.words[k]; bits != 0; bits &= bits - 1) {
                const int x = 64 * k + std::countr_zero(bits);
                if (const int b = brightness[row[x]]; b != 0)
                    light(row, x, b, brightness, column_dot, left, right, cell_row);
            }
        }
    }
}

}  // namespace

void draw_braille(const unsigned char* frame, const Rgb* palette, int width, int height,
                  BrailleCell* cells)
{
    width = std::clamp(width, 1, braille_most_columns);
    height = std::clamp(height, 1, braille_most_rows);
    int brightness[256];
    brightness_of(palette, brightness);
    int column_dot[frame_width];
    int row_dot[frame_height];
    dots_of(width, height, column_dot, row_dot);
    clear(cells, width * height);
    draw_rows(frame, brightness, column_dot, row_dot, width, 0, frame_height, cells);
}

BrailleCanvas::BrailleCanvas(const Rgb* palette) { brightness_of(palette, brightness_); }

void BrailleCanvas::set_size(int width, int height)
{
    width_ = width;
    height_ = height;
    dots_of(width, height, column_dot_, row_dot_);
    drawn_ = false;
}

CellRows BrailleCanvas::draw(const unsigned char* frame, const bool* row_changed, int width, int height)
{
    width = std::clamp(width, 1, braille_most_columns);
    height = std::clamp(height, 1, braille_most_rows);
    if (width != width_ || height != height_)
        set_size(width, height);
    if (!drawn_) {
        clear(cells_, width * height);
        draw_rows(frame, brightness_, column_dot_, row_dot_, width, 0, frame_height, cells_);
        drawn_ = true;
        return CellRows{0, height};
    }
    // The cell rows under frame rows that changed. A cell row covers a run
    // of frame rows; each changed run is drawn again whole.
    CellRows changed{height, 0};
    int y = 0;
    while (y < frame_height) {
        if (!row_changed[y]) {
            y++;
            continue;
        }
        const int cell_row = row_dot_[y] / 4;
        int begin = y, end = y;
        while (begin > 0 && row_dot_[begin - 1] / 4 == cell_row)
            begin--;
        while (end < frame_height && row_dot_[end] / 4 == cell_row)
            end++;
        clear(cells_ + cell_row * width, width);
        draw_rows(frame, brightness_, column_dot_, row_dot_, width, begin, end, cells_);
        changed.first = std::min(changed.first, cell_row);
        changed.end = std::max(changed.end, cell_row + 1);
        y = end;
    }
    return changed.empty() ? CellRows{} : changed;
}

}  // namespace pc
