// The mode 13h frame as a picture of the terminal's own pixels (sixel, kitty
// graphics): where it sits in the pane, which device pixels each frame pixel
// covers, and the coloured runs of each device row, read sparsely from the
// frame (a star field is nearly all black).
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "pc/dos/frame.h"
#include "pc/core/palette.h"

namespace pc {

// Frame rows, one bit each: the rows that may have changed since the last
// picture was sent.
using FrameRows = std::bitset<frame_height>;

// The rows in which two frames differ.
FrameRows changed_rows(const unsigned char* before, const unsigned char* after);

// The terminal's text area: its size in cells and the size of one cell in
// pixels.
struct PixelPane {
    int columns = 0;
    int rows = 0;
    int cell_width = 0;
    int cell_height = 0;

    bool operator==(const PixelPane&) const = default;
};

// Whether a picture can be placed in the pane: cells of a known, sane size.
bool pane_has_pixels(const PixelPane& pane);

// Where the picture sits, in device pixels from the pane's top-left corner,
// and the cells it touches.
struct PixelPicture {
    int left = 0, top = 0;       // its first pixel
    int width = 0, height = 0;   // 4:3 on the screen
    int column = 0, row = 0;     // the cell that holds its first pixel (0-based)
    int offset_x = 0, offset_y = 0;  // the first pixel within that cell
    int columns = 0, rows = 0;   // cells from (column, row) to its last pixel

    bool operator==(const PixelPicture&) const = default;
};

// The largest 4:3 picture that fits the pane's first usable_rows rows (all of
// its columns), centred there. Nothing (width 0) when the pane has no pixels.
PixelPicture fit_pixel_picture(const PixelPane& pane, int usable_rows);

// The device pixels each frame pixel covers: frame column x covers the
// picture's columns from ceil(x * width / 320) up to ceil((x + 1) * width /
// 320), so every frame pixel is a whole block of floor(width / 320) or
// ceil(width / 320) device pixels across, the blocks side by side (rows the
// same way with 200). In a picture narrower (lower) than the frame a block
// that would be empty is the one device pixel where the frame pixel starts;
// where blocks meet, the brightest colour shows, so a star never vanishes.
int block_start(int index, int frame_size, int size);

// A run of device pixels of one colour in a row of the picture.
struct PixelRun {
    int x0, x1;      // picture columns [x0, x1)
    uint8_t colour;  // palette index (never a black one)
};

// The coloured runs of every device row of the picture, kept for the frame
// rows last read. Black pixels (any palette entry that is black) are the
// picture's background and make no run.
class PictureRuns {
public:
    explicit PictureRuns(const Rgb* palette);

    // The picture's size in device pixels; forgets every row read.
    void set_size(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Reads the frame rows given from the frame.
    void read(const unsigned char* frame, const FrameRows& rows);

    // The runs of device row y (0 <= y < height()), left to right, disjoint,
    // neighbours of one colour joined.
    const std::vector<PixelRun>& device_row(int y);

    // Whether device row y shows the same frame rows as the row above it
    // (and so the same runs).
    bool same_as_row_above(int y) const
    {
        return y > 0 && y < height_ && row_count_[size_t(y)] > 0 && row_count_[size_t(y)] == row_count_[size_t(y - 1)] &&
               first_row_[size_t(y)] == first_row_[size_t(y - 1)];
    }

    // The device rows frame row y covers: [device_rows_begin, device_rows_end).
    int device_rows_begin(int y) const { return row_begin_[y]; }
    int device_rows_end(int y) const { return row_end_[y]; }

    int brightness(uint8_t colour) const { return brightness_[colour]; }
    const Rgb* palette() const { return palette_; }

private:
    void read_row(const unsigned char* frame, int y);

    const Rgb* palette_;
    int brightness_[256];
    int width_ = 0, height_ = 0;
    int column_begin_[frame_width], column_end_[frame_width];
    int row_begin_[frame_height], row_end_[frame_height];
    // Each frame row's pixels as runs, one a pixel (raw), and joined (runs).
    std::vector<PixelRun> raw_[frame_height];
    std::vector<PixelRun> runs_[frame_height];
    // The frame rows each device row shows: [first_row_[y], first_row_[y] + row_count_[y]).
    std::vector<int> first_row_;
    std::vector<int> row_count_;
    std::vector<PixelRun> merged_;  // a device row that shows several frame rows
    std::vector<PixelRun> joined_;
    std::vector<PixelRun> none_;
};

}  // namespace pc
