#include "pc/terminal/pixels/pixel_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/terminal/braille/picture_layout.h"

namespace pc {

FrameRows changed_rows(const unsigned char* before, const unsigned char* after)
{
    FrameRows rows;
    for (int y = 0; y < frame_height; y++)
        if (std::memcmp(before + y * frame_width, after + y * frame_width, frame_width) != 0)
            rows.set(size_t(y));
    return rows;
}

bool pane_has_pixels(const PixelPane& pane)
{
    // Cells of one to 1000 pixels; a pane of at most 100 000 pixels across.
    return pane.columns > 0 && pane.rows > 0 && pane.cell_width > 0 && pane.cell_height > 0 &&
           pane.cell_width <= 1000 && pane.cell_height <= 1000 &&
           long(pane.columns) * pane.cell_width <= 100000 && long(pane.rows) * pane.cell_height <= 100000;
}

PixelPicture fit_pixel_picture(const PixelPane& pane, int usable_rows)
{
    PixelPicture p;
    usable_rows = std::min(usable_rows, pane.rows);
    if (!pane_has_pixels(pane) || usable_rows < 1)
        return p;
    const long pane_width = long(pane.columns) * pane.cell_width;
    const long pane_height = long(usable_rows) * pane.cell_height;
    // 4:3 on the screen, the terminal's pixels being square.
    if (pane_width * 3 >= pane_height * 4) {
        p.height = int(pane_height);
        p.width = int(std::min(pane_width, rounded_quotient(4L * p.height, 3)));
    } else {
        p.width = int(pane_width);
        p.height = int(std::min(pane_height, rounded_quotient(3L * p.width, 4)));
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.left = int(pane_width - p.width) / 2;
    p.top = int(pane_height - p.height) / 2;
    p.column = p.left / pane.cell_width;
    p.row = p.top / pane.cell_height;
    p.offset_x = p.left % pane.cell_width;
    p.offset_y = p.top % pane.cell_height;
    p.columns = (p.left + p.width - 1) / pane.cell_width - p.column + 1;
    p.rows = (p.top + p.height - 1) / pane.cell_height - p.row + 1;
    return p;
}

int block_start(int index, int frame_size, int size)
{
    return int((long(index) * size + frame_size - 1) / frame_size);
}

PictureRuns::PictureRuns(const Rgb* palette) : palette_(palette)
{
    for (int i = 0; i < 256; i++)
        brightness_[i] = perceived_brightness(palette[i]);
}

namespace {

// Frame pixel i of n covers [begin, end) of size device pixels (never none).
void block_of(int i, int n, int size, int& begin, int& end)
{
    begin = block_start(i, n, size);
    end = block_start(i + 1, n, size);
    if (end <= begin) {
        begin = int(long(i) * size / n);
        end = begin + 1;
    }
}

}  // namespace

void PictureRuns::set_size(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    for (int x = 0; x < frame_width; x++)
        block_of(x, frame_width, width_, column_begin_[x], column_end_[x]);
    for (int y = 0; y < frame_height; y++) {
        block_of(y, frame_height, height_, row_begin_[y], row_end_[y]);
        raw_[y].clear();
        runs_[y].clear();
    }
    first_row_.assign(size_t(height_), 0);
    row_count_.assign(size_t(height_), 0);
    for (int y = frame_height - 1; y >= 0; y--)
        for (int d = row_begin_[y]; d < row_end_[y] && d < height_; d++) {
            first_row_[size_t(d)] = y;
            row_count_[size_t(d)]++;
        }
}

void PictureRuns::read(const unsigned char* frame, const FrameRows& rows)
{
    if (width_ == 0 || height_ == 0)
        return;
    for (int y = 0; y < frame_height; y++)
        if (rows.test(size_t(y)))
            read_row(frame, y);
}

namespace {

// Appends run to runs, which are sorted: a run over the same pixels as the
// last keeps the brighter colour (the first of equals); a neighbour of the
// same colour is joined to it.
void add_run(std::vector<PixelRun>& runs, const PixelRun& run, const int* brightness)
{
    if (!runs.empty()) {
        PixelRun& last = runs.back();
        if (run.x0 < last.x1) {
            // Blocks meet only where the picture is smaller than the frame,
            // and then they cover the same pixels.
            if (brightness[run.colour] > brightness[last.colour])
                last.colour = run.colour;
            return;
        }
        if (run.x0 == last.x1 && run.colour == last.colour) {
            last.x1 = run.x1;
            return;
        }
    }
    runs.push_back(run);
}

}  // namespace

void PictureRuns::read_row(const unsigned char* frame, int y)
{
    // In a picture smaller than the frame, blocks meet: the pixels are first
    // one run each (raw, kept for the device rows where several frame rows
    // meet), those over the same device pixels made one, and then joined.
    // Otherwise they are joined as they are read.
    const bool blocks_meet = width_ < frame_width || height_ < frame_height;
    std::vector<PixelRun>& raw = raw_[y];
    std::vector<PixelRun>& runs = runs_[y];
    raw.clear();
    runs.clear();
    const unsigned char* row = frame + y * frame_width;
    const bool skip_zeros = brightness_[0] == 0;
    for (int x = 0; x < frame_width; x++) {
        // Most of a star field is colour 0: 32 such pixels at a time are
        // passed over when colour 0 is black, and within eight, the pixels
        // up to the first that is not colour 0.
        if (skip_zeros && (x & 7) == 0) {
            if ((x & 31) == 0 && x + 32 <= frame_width) {
                uint64_t four[4];
                std::memcpy(four, row + x, sizeof four);
                if ((four[0] | four[1] | four[2] | four[3]) == 0) {
                    x += 31;
                    continue;
                }
            }
            uint64_t eight;
            std::memcpy(&eight, row + x, sizeof eight);
            if (eight == 0) {
                x += 7;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                x += std::countr_zero(eight) / 8;
        }
        if (brightness_[row[x]] == 0)
            continue;
        const PixelRun run{column_begin_[x], column_end_[x], row[x]};
        if (!blocks_meet) {
            if (!runs.empty() && runs.back().x1 == run.x0 && runs.back().colour == run.colour)
                runs.back().x1 = run.x1;
            else
                runs.push_back(run);
        } else if (!raw.empty() && run.x0 < raw.back().x1) {
            if (brightness_[run.colour] > brightness_[raw.back().colour])
                raw.back().colour = run.colour;
        } else {
            raw.push_back(run);
        }
    }
    for (const PixelRun& r : raw)
        add_run(runs, r, brightness_);
}

const std::vector<PixelRun>& PictureRuns::device_row(int y)
{
    if (y < 0 || y >= height_)
        return none_;
    const int first = first_row_[size_t(y)];
    const int count = row_count_[size_t(y)];
    if (count == 1)
        return runs_[first];
    if (count == 0)
        return none_;
    // A picture lower than the frame: several frame rows meet in this row.
    merged_.clear();
    for (int r = first; r < first + count; r++)
        merged_.insert(merged_.end(), raw_[r].begin(), raw_[r].end());
    std::stable_sort(merged_.begin(), merged_.end(),
                     [](const PixelRun& a, const PixelRun& b) { return a.x0 < b.x0; });
    joined_.clear();
    for (const PixelRun& r : merged_)
        add_run(joined_, r, brightness_);
    return joined_;
}

}  // namespace pc
