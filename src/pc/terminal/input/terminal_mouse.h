// The mouse as a terminal reports it (SGR reports: a button code and the
// cell under the pointer), turned into what the mouse driver keeps: motion
// in mickeys, buttons, and a position in the frame.
#pragma once

#include "pc/terminal/braille/braille.h"
#include "pc/terminal/input/terminal_keys.h"
#include "pc/input/mouse_driver.h"

namespace pc {

// Mickeys for moving the pointer across the whole width of the terminal: as
// many as across a window of 960 pixels, three times the frame's width.
constexpr double mickeys_across_terminal = 960.0;

// A terminal cannot capture the pointer, so its edges would stop the
// turning. While the pointer rests in the picture's outermost column or row
// (or beyond it, in the margin), the mouse goes on moving toward that edge
// at this many mickeys a second: the view turns (or tilts) one radian a
// second, a full turn in 6.3 s.
constexpr double edge_mickeys_per_second = 1000.0;
// The longest time between two calls that counts in full (a late frame, or
// one after the cursor was shown, turns no further than this).
constexpr long long edge_longest_step_ms = 100;

// A terminal that reports the pointer in pixels (SGR-Pixels, mode 1016) is
// counted as the window counts the pointer: one mickey a pixel it moves, so
// steering is as fine as in a window (a pixel turns the view a thousandth of
// a radian).
constexpr double mickeys_per_pixel = 1.0;

// Where reports in pixels land: the pane and the picture (in the terminal's
// pixels from the pane's top-left), and a cell's size, which is how wide the
// picture's edges are that keep turning the view.
struct PixelGeometry {
    int pane_width = 0, pane_height = 0;
    int cell_width = 0, cell_height = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the picture
};

class TerminalMouseState {
public:
    // The terminal's size in cells and the shape of a cell (not plausible_cell:
    // unknown, taken as 1:2), and where the picture is.
    void set_terminal(int columns, int rows, int cell_width, int cell_height,
                      const PictureLayout& picture);

    // From now on reports give the pointer in pixels (the terminal was asked
    // for SGR-Pixels reports), in this geometry.
    void set_pixels(const PixelGeometry& geometry);

    // One report from the terminal. Reports that make no sense (a cell
    // outside the terminal, no cell at all) are ignored. Pixels are counted
    // from 1 at the pane's top-left, as xterm sends them.
    void report(const TerminalMouse& r);

    // The next report starts afresh, with no motion from where the pointer
    // was (after the program was stopped, the pointer is somewhere else).
    void forget_position()
    {
        have_cell_ = false;
        edge_since_ms_ = -1;
    }

    // Adds the motion of a pointer resting at an edge of the picture, for
    // the time since the previous call (now_ms on a monotonic clock), to
    // what deliver hands on. Called once a frame while the cursor is hidden.
    void keep_moving_at_edges(long long now_ms);

    // Hands the motion gathered since the last call, the buttons and the
    // position to the driver.
    void deliver(MouseDriver& driver);

private:
    int columns_ = 80;
    int rows_ = 24;
    double mickeys_per_column_ = mickeys_across_terminal / 80;
    double mickeys_per_row_ = 2 * mickeys_across_terminal / 80;
    PictureLayout picture_{0, 0, 80, 24};
    bool pixels_ = false;     // reports in pixels, in pixel_geometry_
    PixelGeometry pixel_geometry_;

    bool have_cell_ = false;  // a report gave the pointer's cell (or pixel)
    int column_ = 0;          // 0-based cell (or pixel) of the last report
    int row_ = 0;
    double pending_x_ = 0;    // mickeys not yet delivered, with fractions
    double pending_y_ = 0;
    unsigned buttons_ = 0;    // bit 0 left, bit 1 right, bit 2 middle
    long long edge_since_ms_ = -1;  // the previous keep_moving_at_edges, -1: none
};

// Connects a decoder's mouse reports to the state.
void take_mouse_reports(TerminalKeys& decoder, TerminalMouseState* state);

}  // namespace pc
