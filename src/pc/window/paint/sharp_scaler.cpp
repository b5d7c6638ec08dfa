#include "pc/window/paint/sharp_scaler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "pc/core/first_change.h"

namespace pc {

namespace {

// Blocks of one source row this close (picture pixels) go to the screen as
// one rectangle: each rectangle costs the X server a request (some 1 us),
// as much as copying some 2000 pixels, and stars are everywhere.
constexpr int join_gap = 64;

// a + (b - a) * weight / 256, channel by channel (8 bits each).
uint32_t blend(uint32_t a, uint32_t b, uint32_t weight)
{
    if (weight == 0 || a == b)
        return a;
    const uint32_t keep = 256 - weight;
    const uint32_t red_blue = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const uint32_t green_alpha =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    return red_blue | (green_alpha << 8);
}

}  // namespace

void SharpScaler::make_taps(int out, int in, int prescale, std::vector<Tap>& taps, std::vector<Span>& reach)
{
    taps.resize(size_t(out));
    reach.resize(size_t(in));
    for (int s = 0; s < in; s++)
        reach[size_t(s)] = Span{out, 0};
    const int enlarged = in * prescale;
    for (int o = 0; o < out; o++) {
        // The output pixel's centre in the enlarged frame, sampled linearly
        // between the two nearest enlarged pixels (edges clamped).
        double u = (o + 0.5) * enlarged / out - 0.5;
        u = std::clamp(u, 0.0, double(enlarged - 1));
        const int i0 = int(std::floor(u));
        const int i1 = std::min(i0 + 1, enlarged - 1);
        Tap t{uint16_t(i0 / prescale), uint16_t(i1 / prescale), 0};
        if (t.second != t.first)
            t.weight = uint16_t(std::lround((u - i0) * 256.0));
        if (t.weight == 0)
            t.second = t.first;
        if (t.weight == 256) {
            t.first = t.second;
            t.weight = 0;
        }
        taps[size_t(o)] = t;
        for (const int s : {int(t.first), int(t.second)}) {
            reach[size_t(s)].begin = std::min(reach[size_t(s)].begin, o);
            reach[size_t(s)].end = std::max(reach[size_t(s)].end, o + 1);
        }
    }
}

void SharpScaler::set_picture(int width, int height, const uint32_t* colours, int source_width, int source_height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    source_width_ = source_width;
    source_height_ = source_height;
    std::memcpy(colours_, colours, sizeof colours_);
    const Prescale p = prescale_for(Rect{0, 0, width_, height_}, 0, 0, source_width, source_height);
    make_taps(width_, source_width, p.x, columns_, column_reach_);
    make_taps(height_, source_height, p.y, rows_, row_reach_);
    have_drawn_ = false;
}

void SharpScaler::draw_block(const unsigned char* source, uint32_t* picture, int pitch, int x0, int x1, int y0,
                             int y1) const
{
    const uint32_t* drawn_above = nullptr;  // the row above, when it was drawn here
    Tap above{};
    for (int y = y0; y < y1; y++) {
        const Tap ty = rows_[size_t(y)];
        uint32_t* out = picture + size_t(y) * size_t(pitch);
        // A row that reads the same source rows with the same weight as the
        // one above is the same row: most rows are (a source row is several
        // picture rows tall).
        if (drawn_above && ty.first == above.first && ty.second == above.second && ty.weight == above.weight) {
            std::memcpy(out + x0, drawn_above + x0, size_t(x1 - x0) * sizeof(uint32_t));
            continue;
        }
        const unsigned char* upper = source + ty.first * source_width_;
        const unsigned char* lower = source + ty.second * source_width_;
        for (int x = x0; x < x1; x++) {
            const Tap tx = columns_[size_t(x)];
            const uint32_t top = blend(colours_[upper[tx.first]], colours_[upper[tx.second]], tx.weight);
            if (ty.weight == 0) {
                out[x] = top;
                continue;
            }
            const uint32_t bottom = blend(colours_[lower[tx.first]], colours_[lower[tx.second]], tx.weight);
            out[x] = blend(top, bottom, ty.weight);
        }
        drawn_above = out;
        above = ty;
    }
}

const std::vector<Rect>& SharpScaler::draw(const unsigned char* source, const unsigned char* before,
                                           const bool* row_changed, uint32_t* picture, int pitch, bool all)
{
    drawn_.clear();
    if (width_ == 0 || height_ == 0)
        return drawn_;
    if (all || !have_drawn_ || !before || !row_changed) {
        draw_block(source, picture, pitch, 0, width_, 0, height_);
        have_drawn_ = true;
        drawn_.push_back(Rect{0, 0, width_, height_});
        return drawn_;
    }
    for (int sy = 0; sy < source_height_; sy++) {
        if (!row_changed[sy])
            continue;
        const unsigned char* now = source + sy * source_width_;
        const unsigned char* was = before + sy * source_width_;
        const Span rows = row_reach_[size_t(sy)];
        int left = 0, right = -1;  // the rectangle being joined in this row
        for (int sx = first_change(now, was, 0, source_width_); sx < source_width_;
             sx = first_change(now, was, sx, source_width_)) {
            // A run of changed pixels, drawn as one block.
            const int first = sx;
            while (sx < source_width_ && now[sx] != was[sx])
                sx++;
            const Span columns{column_reach_[size_t(first)].begin, column_reach_[size_t(sx - 1)].end};
            draw_block(source, picture, pitch, columns.begin, columns.end, rows.begin, rows.end);
            if (right >= 0 && columns.begin - right > join_gap) {
                drawn_.push_back(Rect{left, rows.begin, right - left, rows.end - rows.begin});
                right = -1;
            }
            if (right < 0)
                left = columns.begin;
            right = columns.end;
        }
        if (right >= 0)
            drawn_.push_back(Rect{left, rows.begin, right - left, rows.end - rows.begin});
    }
    return drawn_;
}

}  // namespace pc
