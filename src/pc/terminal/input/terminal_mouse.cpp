#include "pc/terminal/input/terminal_mouse.h"

#include <algorithm>
#include <cmath>

#include "pc/dos/frame.h"

namespace pc {

namespace {

// The parts of an SGR report's button code.
constexpr int button_bits = 3;     // 0 left, 1 middle, 2 right, 3 none
constexpr int motion_flag = 32;    // the pointer moved
constexpr int wheel_flag = 64;     // 64..67: wheel turned (and 68.. with modifiers)
constexpr int extra_flag = 128;    // buttons 8 to 11

// The driver's bit of each reported button (bit 0 left, 1 right, 2 middle).
constexpr unsigned driver_bit[3] = {1, 4, 2};

void sink(void* context, const TerminalMouse& r)
{
    static_cast<TerminalMouseState*>(context)->report(r);
}

}  // namespace

void TerminalMouseState::set_terminal(int columns, int rows, int cell_width, int cell_height,
                                      const PictureLayout& picture)
{
    if (columns < 1 || rows < 1)
        return;
    columns_ = columns;
    rows_ = rows;
    picture_ = picture;
    if (!plausible_cell(cell_width, cell_height)) {
        cell_width = 1;
        cell_height = 2;
    }
    // The same distance on the screen gives the same count either way.
    mickeys_per_column_ = mickeys_across_terminal / columns;
    mickeys_per_row_ = mickeys_per_column_ * cell_height / cell_width;
    if (!pixels_ && have_cell_ && (column_ >= columns_ || row_ >= rows_))
        have_cell_ = false;
}

void TerminalMouseState::set_pixels(const PixelGeometry& geometry)
{
    if (geometry.pane_width < 1 || geometry.pane_height < 1)
        return;
    if (!pixels_)
        have_cell_ = false;  // the last position was a cell
    pixels_ = true;
    pixel_geometry_ = geometry;
    if (have_cell_ && (column_ >= geometry.pane_width || row_ >= geometry.pane_height))
        have_cell_ = false;
}

void TerminalMouseState::report(const TerminalMouse& r)
{
    if (r.button < 0 || r.button > 255)
        return;
    int column, row;
    double per_column = mickeys_per_column_, per_row = mickeys_per_row_;
    if (pixels_) {
        // (kitty counts from 0: its first pixel is taken as xterm's.)
        const PixelGeometry& g = pixel_geometry_;
        if (r.column < 0 || r.row < 0 || r.column > g.pane_width || r.row > g.pane_height)
            return;
        column = std::max(r.column - 1, 0);
        row = std::max(r.row - 1, 0);
        per_column = per_row = mickeys_per_pixel;
    } else {
        if (r.column < 1 || r.row < 1 || r.column > columns_ || r.row > rows_)
            return;
        column = r.column - 1;
        row = r.row - 1;
    }
    if (have_cell_) {
        pending_x_ += (column - column_) * per_column;
        pending_y_ += (row - row_) * per_row;
    }
    have_cell_ = true;
    column_ = column;
    row_ = row;

    if (r.button & (wheel_flag | extra_flag))
        return;  // the wheel and extra buttons are no buttons of the driver
    const int button = r.button & button_bits;
    if (r.button & motion_flag) {
        // Motion with no button held: anything still held was let go where
        // the terminal did not see it.
        if (button == 3)
            buttons_ = 0;
        return;
    }
    if (button == 3) {
        buttons_ = 0;  // a release that does not say which button
        return;
    }
    if (r.release)
        buttons_ &= ~driver_bit[button];
    else
        buttons_ |= driver_bit[button];
}

namespace {

// -1, 0 or 1: toward the low edge, inside, toward the high edge; the edges
// are band wide (a cell, or a cell's pixels).
int edge_side(int at, int first, int size, int band = 1)
{
    if (size <= 0)
        return 0;
    if (at < first + band)
        return -1;
    if (at > first + size - 1 - band)
        return 1;
    return 0;
}

}  // namespace

void TerminalMouseState::keep_moving_at_edges(long long now_ms)
{
    const long long since = edge_since_ms_;
    edge_since_ms_ = now_ms;
    if (!have_cell_ || since < 0 || now_ms <= since)
        return;
    const long long step_ms = std::min(now_ms - since, edge_longest_step_ms);
    const double mickeys = edge_mickeys_per_second * double(step_ms) / 1000.0;
    if (pixels_) {
        const PixelGeometry& g = pixel_geometry_;
        pending_x_ += edge_side(column_, g.left, g.width, std::max(g.cell_width, 1)) * mickeys;
        pending_y_ += edge_side(row_, g.top, g.height, std::max(g.cell_height, 1)) * mickeys;
        return;
    }
    pending_x_ += edge_side(column_, picture_.left, picture_.width) * mickeys;
    pending_y_ += edge_side(row_, picture_.top, picture_.height) * mickeys;
}

void TerminalMouseState::deliver(MouseDriver& driver)
{
    // Whole mickeys go to the driver; the fractions wait for more motion.
    const double whole_x = std::trunc(pending_x_);
    const double whole_y = std::trunc(pending_y_);
    if (whole_x != 0 || whole_y != 0)
        driver.add_motion(long(whole_x), long(whole_y));
    pending_x_ -= whole_x;
    pending_y_ -= whole_y;
    driver.buttons = buttons_;
    if (pixels_) {
        // The frame pixel whose block holds the pointer's pixel.
        const PixelGeometry& g = pixel_geometry_;
        if (have_cell_ && g.width > 0 && g.height > 0) {
            const long px = (long(column_) - g.left) * frame_width;
            const long py = (long(row_) - g.top) * frame_height;
            const int fx = int(px >= 0 ? px / g.width : -1);
            const int fy = int(py >= 0 ? py / g.height : -1);
            driver.set_position_in_frame(std::clamp(fx, 0, frame_width - 1), std::clamp(fy, 0, frame_height - 1));
        }
        return;
    }
    if (have_cell_ && picture_.width > 0 && picture_.height > 0) {
        // The centre of the pointer's cell, in frame pixels.
        const int px = int((2L * (column_ - picture_.left) + 1) * frame_width / (2L * picture_.width));
        const int py = int((2L * (row_ - picture_.top) + 1) * frame_height / (2L * picture_.height));
        driver.set_position_in_frame(std::clamp(px, 0, frame_width - 1), std::clamp(py, 0, frame_height - 1));
    }
}

void take_mouse_reports(TerminalKeys& decoder, TerminalMouseState* state)
{
    if (state)
        decoder.on_mouse(sink, state);
    else
        decoder.on_mouse(nullptr, nullptr);
}

}  // namespace pc
