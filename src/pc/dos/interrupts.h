// The software interrupts the program calls, answered the same way by every
// backend's int86: INT 10h function 00h sets the video mode in AL, INT 33h is
// the mouse driver. Anything else returns with the registers untouched.
#pragma once

#include "pc/input/mouse_driver.h"
#include "pc/dos/regs.h"

namespace pc {

// Copies in to out (they may be the same block), carries out the call and
// returns AX. set_mode(mode) switches the video mode; home is where the
// mouse lives (nullptr: no mouse).
template <typename SetMode>
int answer_int86(int number, const REGS* in, REGS* out, SetMode set_mode, MouseDriver& mouse,
                 MouseHome* home)
{
    if (out != in)
        *out = *in;
    if (number == 0x10) {
        if (out->h.ah == 0)
            set_mode(out->h.al);
    } else if (number == 0x33) {
        int33(mouse, *out, home);
    }
    return out->x.ax;
}

}  // namespace pc
