/*
 * The console, key, delay and interrupt calls go through one shared State, while pixels are
 * written straight into a static array. Nothing here sleeps or blocks, so keys and hooks have to
 * be in place before the program asks for them.
 */
#include "double/pc_double.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pc_double {

namespace {
unsigned char frame[pc::frame_width * pc::frame_height];
}

State& state()
{
    static State s;
    return s;
}

void reset()
{
    // The hooks go too, so mouse_driver and on_delay must be set after this call.
    state() = State();
    std::memset(frame, 0, sizeof frame);
}

}  // namespace pc_double

namespace pc {

unsigned char* const vmem = pc_double::frame;

void clrscr() { pc_double::state().clears++; }

int cprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(n) + 1, '\0');
    // The measuring pass used up args, so the list is started again for the printing pass.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(size_t(n));
    pc_double::state().console += text;
    return n;
}

int getch()
{
    auto& keys = pc_double::state().keys;
    if (keys.empty())
        return 13;
    const int code = keys.front();
    keys.pop_front();
    return code;
}

int kbhit() { return pc_double::state().keys.empty() ? 0 : 1; }

void delay(unsigned ms)
{
    auto& s = pc_double::state();
    s.delays++;
    s.delayed_ms += ms;
    if (s.on_delay)
        s.on_delay();
}

int int86(int number, REGS* in, REGS* out)
{
    auto& s = pc_double::state();
    s.calls.push_back({number, *in});
    if (out != in)
        *out = *in;
    // Setting mode 13h (AX = 0x0013) blanks the screen, so old pixels don't survive it.
    if (number == 0x10 && out->h.ah == 0 && out->h.al == 0x13)
        std::memset(pc_double::frame, 0, sizeof pc_double::frame);
    if (number == 0x33 && s.mouse_driver)
        s.mouse_driver(*out);
    return out->x.ax;
}

}  // namespace pc
