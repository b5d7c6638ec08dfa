// The PC the program runs on in a web page: the console is text in the
// page, mode 13h a canvas, keys and pointer come from the page's events.
// The program's blocking calls (getch, delay) sleep through Asyncify, so the
// page stays responsive while the program's own loop runs as it is.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/display.h"
#include "pc/interrupts.h"
#include "pc/key_queue.h"
#include "pc/mouse_driver.h"
#include "pc/palette.h"
#include "pc/pc.h"
#include "pc/web/page_bridge.h"

namespace pc {

namespace {

unsigned char frame[frame_width * frame_height];

// The canvas as the mouse driver's home: it has a mouse while mode 13h is
// shown, and hiding the cursor lets a click capture the pointer.
class Canvas : public Display {
public:
    void present(const unsigned char* pixels) override { talvex_page_present(pixels); }
    void pump(KeyQueue& keys, MouseDriver& mouse) override
    {
        int32_t pointer[5];
        talvex_page_pointer(pointer);
        mouse.add_motion(pointer[0], pointer[1]);
        mouse.buttons = unsigned(pointer[2]) & 7;
        mouse.set_position_in_frame(pointer[3], pointer[4]);
        take_keys(keys);
    }
    void show_cursor(bool shown) override { talvex_page_show_cursor(shown ? 1 : 0); }
    bool has_mouse() const override { return true; }

    static void take_keys(KeyQueue& keys)
    {
        for (int code = talvex_page_next_key(); code >= 0; code = talvex_page_next_key())
            keys.push(uint8_t(code));
    }
};

struct Machine {
    KeyQueue keys;
    MouseDriver mouse;
    Canvas canvas;
    bool graphics = false;  // mode 13h is shown
};

Machine& machine()
{
    static Machine m;
    static bool started = false;
    if (!started) {
        started = true;
        talvex_page_set_palette(&vga_palette8()[0].r);
    }
    return m;
}

// A run the page has replaced ends here, wherever it is waiting.
void stop_if_cancelled()
{
    if (talvex_page_cancelled())
        std::exit(0);
}

void take_input(Machine& m)
{
    if (m.graphics)
        m.canvas.pump(m.keys, m.mouse);
    else
        Canvas::take_keys(m.keys);
}

// Sleeps until the deadline (milliseconds on emscripten_get_now's clock).
// A browser timer takes whole milliseconds, fires late by a fairly steady
// amount (about 0.2 ms in an idle page, 0.5 to 1 ms while the page draws 50
// frames a second), and one asked for less than 4 ms from inside another
// timer's callback (as every Asyncify wake-up is) waits at least 4 ms. So
// the wait is one timer, asked for the time left less the lateness seen so
// far, rounded: it ends within about half a millisecond of the deadline, on
// either side, and never spins.
void sleep_until(double deadline)
{
    static double lateness = 0.5;  // how late the timer fires (its median)
    const double now = emscripten_get_now();
    const double left = deadline - now;
    if (left <= 0.5)
        return;
    const double ask = std::max(0.0, std::round(left - lateness));
    emscripten_sleep(unsigned(ask));
    // The estimate follows the median lateness in small steps, so a wait
    // made very late (the tab in the background, a busy machine) moves it
    // only a little.
    const double late = emscripten_get_now() - now - ask;
    lateness = std::clamp(lateness + (late > lateness ? 0.02 : -0.02), 0.0, 3.0);
    stop_if_cancelled();
}

void set_mode(Machine& m, unsigned mode)
{
    if (mode == 0x13) {
        std::memset(frame, 0, sizeof frame);
        m.graphics = true;
        m.mouse = MouseDriver();
        talvex_page_set_mode(0x13);
        return;
    }
    if (mode == 0x03) {
        m.graphics = false;
        m.mouse = MouseDriver();
        m.keys.clear();
        talvex_page_show_cursor(1);
        talvex_page_set_mode(0x03);
    }
}

}  // namespace

unsigned char* const vmem = frame;

void clrscr()
{
    machine();
    talvex_page_console_clear();
}

int cprintf(const char* format, ...)
{
    machine();
    char small[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return n;
    if (size_t(n) < sizeof small) {
        talvex_page_console_write(small, n);
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    talvex_page_console_write(big.data(), n);
    return n;
}

int getch()
{
    Machine& m = machine();
    for (;;) {
        if (!m.keys.empty())
            return m.keys.pop();
        take_input(m);
        if (!m.keys.empty())
            continue;
        emscripten_sleep(10);
        stop_if_cancelled();
    }
}

int kbhit()
{
    Machine& m = machine();
    if (m.keys.empty())
        Canvas::take_keys(m.keys);
    return m.keys.empty() ? 0 : 1;
}

void delay(unsigned ms)
{
    Machine& m = machine();
    const double deadline = emscripten_get_now() + ms;
    if (m.graphics)
        m.canvas.present(frame);
    take_input(m);
    sleep_until(deadline);
}

int int86(int number, REGS* in, REGS* out)
{
    Machine& m = machine();
    return answer_int86(number, in, out, [&m](unsigned mode) { set_mode(m, mode); }, m.mouse,
                        m.graphics ? &m.canvas : nullptr);
}

}  // namespace pc
