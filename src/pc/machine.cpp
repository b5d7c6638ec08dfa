// The PC the program runs on: console, clock, video BIOS, mouse driver and
// the mode 13h frame, put together from the terminal and a display backend.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pc/display.h"
#include "pc/key_queue.h"
#include "pc/mouse_driver.h"
#include "pc/pc.h"
#include "pc/recorder.h"
#include "pc/terminal/terminal.h"

namespace pc {

namespace {

unsigned char frame[frame_width * frame_height];

struct Machine {
    KeyQueue keys;
    MouseDriver mouse;
    std::unique_ptr<Display> display;
    Recorder recorder;
};

Machine& machine()
{
    static Machine m;
    terminal::start();
    return m;
}

// Takes in whatever input is pending: the terminal or pipe, and the display.
void take_input(Machine& m, int wait_ms)
{
    if (m.display)
        m.display->pump(m.keys, m.mouse);
    if (!m.keys.empty())
        wait_ms = 0;
    terminal::read_input(m.keys, wait_ms);
}

// Writes console text; on a terminal, control bytes other than tab, line
// end and carriage return are shown as '?', so text from a file cannot
// steer the terminal.
void console_write(const char* text, size_t n)
{
    if (n > 0)
        terminal::set_line_open(text[n - 1] != '\n');
    if (!terminal::output_is_terminal()) {
        std::fwrite(text, 1, n, stdout);
        return;
    }
    char safe[512];
    size_t used = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)text[i];
        const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
        safe[used++] = control ? '?' : char(c);
        if (used == sizeof safe) {
            std::fwrite(safe, 1, used, stdout);
            used = 0;
        }
    }
    std::fwrite(safe, 1, used, stdout);
}

void sleep_until(const struct timespec& deadline)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void set_mode(Machine& m, unsigned mode)
{
    std::fflush(stdout);
    if (mode == 0x13) {
        std::memset(frame, 0, sizeof frame);
        if (!m.display) {
            std::string why;
            m.display = open_display(why);
            if (!m.display) {
                terminal::end_line();
                std::fprintf(stderr, "talvex: %s\n", why.c_str());
                terminal::restore();
                std::exit(2);
            }
        }
        m.mouse = MouseDriver();
        return;
    }
    if (mode == 0x03) {
        m.display.reset();
        m.mouse = MouseDriver();
        m.keys.clear();
    }
}

}  // namespace

unsigned char* const vmem = frame;

void clrscr()
{
    machine();
    if (terminal::output_is_terminal()) {
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
        terminal::set_line_open(false);
    }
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
        console_write(small, size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    console_write(big.data(), size_t(n));
    return n;
}

int getch()
{
    Machine& m = machine();
    std::fflush(stdout);
    for (;;) {
        if (!m.keys.empty())
            return m.keys.pop();
        if (terminal::input_ended() && !m.display)
            return 13;  // piped input has ended: the wait ends as if Enter was pressed
        const bool ended_before = terminal::input_ended();
        take_input(m, m.display ? 10 : 1000);
        if (m.keys.empty() && !ended_before && terminal::input_ended())
            return 13;
    }
}

int kbhit()
{
    Machine& m = machine();
    if (m.keys.empty())
        terminal::read_input(m.keys, 0);
    return m.keys.empty() ? 0 : 1;
}

void delay(unsigned ms)
{
    Machine& m = machine();
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    if (m.display) {
        m.display->present(frame);
        m.recorder.frame_shown(frame);
    }
    std::fflush(stdout);
    take_input(m, 0);
    sleep_until(deadline);
}

int int86(int number, REGS* in, REGS* out)
{
    Machine& m = machine();
    if (out != in)
        *out = *in;
    if (number == 0x10) {
        if (out->h.ah == 0)
            set_mode(m, out->h.al);
    } else if (number == 0x33) {
        int33(m.mouse, *out, m.display.get());
    }
    return out->x.ax;
}

}  // namespace pc
