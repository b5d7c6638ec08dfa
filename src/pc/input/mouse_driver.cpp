#include "pc/input/mouse_driver.h"

#include <algorithm>

namespace pc {

namespace {

// Motion kept between readings is bounded well beyond what a 16-bit
// counter reports, so a long wait cannot overflow it.
constexpr long motion_limit = 1L << 20;

long bounded(long v, long limit) { return std::clamp(v, -limit, limit); }

uint16_t counter(long v) { return uint16_t(int16_t(bounded(v, 32767))); }

}  // namespace

void MouseDriver::add_motion(long dx, long dy)
{
    motion_x = bounded(motion_x + bounded(dx, motion_limit), motion_limit);
    motion_y = bounded(motion_y + bounded(dy, motion_limit), motion_limit);
}

void MouseDriver::set_position_in_frame(int px, int py)
{
    // Mode 13h reports the horizontal position in 0..639: two units a pixel.
    x = int(std::clamp(long(px) * 2, 0L, 639L));
    y = std::clamp(py, 0, 199);
}

void int33(MouseDriver& mouse, REGS& r, MouseHome* home)
{
    const uint16_t function = r.x.ax;
    if (function == 0) {
        mouse.installed = home && home->has_mouse();
        mouse.motion_x = mouse.motion_y = 0;
        if (!mouse.installed) {
            r.x.ax = 0;
            return;
        }
        home->show_cursor(false);
        r.x.ax = 0xFFFF;
        r.x.bx = 3;
        return;
    }
    // Without a driver the interrupt returns at once, registers untouched.
    if (!mouse.installed || !home)
        return;
    switch (function) {
    case 1:
        home->show_cursor(true);
        break;
    case 2:
        home->show_cursor(false);
        break;
    case 3:
        r.x.bx = uint16_t(mouse.buttons & 7);
        r.x.cx = uint16_t(mouse.x);
        r.x.dx = uint16_t(mouse.y);
        break;
    case 11:
        r.x.cx = counter(mouse.motion_x);
        r.x.dx = counter(mouse.motion_y);
        mouse.motion_x = mouse.motion_y = 0;
        break;
    default:
        break;
    }
}

}  // namespace pc
