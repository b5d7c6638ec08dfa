// The mouse driver behind INT 33h: the state a backend feeds (motion,
// buttons, position) and the driver functions the program calls.
#pragma once

#include "pc/dos/regs.h"

namespace pc {

// Where the mouse lives: the display that feeds the driver and shows (or
// captures) the pointer.
class MouseHome {
public:
    // Whether a mouse can be used here (the driver's reset reports it).
    virtual bool has_mouse() const = 0;

    // The program showed (true) or hid (false) the mouse cursor. Hidden, the
    // pointer is captured so that motion never stops at an edge.
    virtual void show_cursor(bool shown) = 0;

protected:
    ~MouseHome() = default;
};

struct MouseDriver {
    bool installed = false;   // the last reset found a mouse
    long motion_x = 0;        // mickeys since the last function 11
    long motion_y = 0;
    int x = 0;                // cursor position, 0..639 and 0..199
    int y = 0;
    unsigned buttons = 0;     // bit 0 left, bit 1 right, bit 2 middle

    // Relative motion as the backend reports it, positive right and down.
    void add_motion(long dx, long dy);
    // Absolute cursor position in frame pixels (0..319, 0..199).
    void set_position_in_frame(int px, int py);
};

// Carries out the driver function in r.x.ax (0, 1, 2, 3, 11; others do
// nothing) in the mouse's home (nullptr: no mouse).
void int33(MouseDriver& mouse, REGS& r, MouseHome* home);

}  // namespace pc
