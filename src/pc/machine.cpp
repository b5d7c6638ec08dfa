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

#include "pc/clock.h"
#include "pc/display.h"
#include "pc/interrupts.h"
#include "pc/key_queue.h"
#include "pc/mouse_driver.h"
#include "pc/pc.h"
#include "pc/recorder.h"
#include "pc/terminal/terminal.h"
#include "pc/text_console.h"

namespace pc {

namespace {

unsigned char frame[frame_width * frame_height];

struct Machine {
    KeyQueue keys;
    MouseDriver mouse;
    std::unique_ptr<Display> display;
    Recorder recorder;
    // TALVEX_CONSOLE=window: the window shows the text console as well, from
    // the first console output on, as a PC's screen did.
    bool console_in_window = false;
    TextConsole console;
    bool text_mode = true;
    bool console_changed = false;   // since it was last shown
    long long console_shown_ms = 0;
};

void linger_at_exit();

// TALVEX_CONSOLE=window: the window shows the console too. (Unset, empty or
// "terminal": standard output alone. The host's start refused other values,
// and the console in the window with the flight in the terminal.)
void read_console_setting(Machine& m)
{
    const char* value = std::getenv("TALVEX_CONSOLE");
    if (!value || std::strcmp(value, "window") != 0)
        return;
    m.console_in_window = true;
    std::atexit(linger_at_exit);
}

Machine& machine()
{
    static Machine m;
    static bool started = false;
    terminal::start();
    if (!started) {
        started = true;
        read_console_setting(m);
    }
    return m;
}

// The window that shows the console, opened at the first console output.
void start_console_window(Machine& m)
{
    if (m.display)
        return;
    std::fflush(stdout);
    std::string why;
    m.display = open_console_window(why);
    if (!m.display) {
        std::fprintf(stderr, "talvex: %s\n", why.c_str());
        terminal::restore();
        std::exit(2);
    }
    m.console_changed = true;
}

// Shows what the console holds in the window: now, or (while text pours
// out) at most every 50 ms, with the window's input taken in meanwhile.
void show_console(Machine& m, bool now)
{
    if (!m.display || !m.text_mode || !m.console_changed)
        return;
    const long long t = monotonic_ms();
    if (!now && t - m.console_shown_ms < 50)
        return;
    m.display->show_console(m.console);
    m.console_changed = false;
    m.console_shown_ms = t;
    if (!now)
        m.display->pump(m.keys, m.mouse);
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

void sleep_ms(int ms)
{
    struct timespec t = {0, long(ms) * 1000000L};
    while (nanosleep(&t, &t) == EINTR) {
    }
}

// Waits up to wait_ms for input from the window and from standard input,
// whose end is no key here.
void take_console_input(Machine& m, int wait_ms)
{
    take_input(m, wait_ms);
    if (m.keys.empty() && terminal::input_ended())
        sleep_ms(wait_ms);
}

// The key wait with the console in the window: keys from the window (and
// from standard input while it lasts). A closed window answers Esc. In a
// window nobody sees (SDL's offscreen driver, for scripts), the end of
// standard input passes the wait as Enter, as it does without the setting.
int console_getch(Machine& m)
{
    start_console_window(m);
    show_console(m, true);
    for (;;) {
        if (!m.keys.empty())
            return m.keys.pop();
        if (m.display->closed())
            return 27;
        if (!m.display->seen() && terminal::input_ended())
            return 13;
        take_console_input(m, 10);
    }
}

// When the program ends with the console on the screen, the window stays
// until a key or a close, so its last words can be read (not a window that
// nobody sees). The exit status is already the program's.
void linger_at_exit()
{
    Machine& m = machine();
    if (!m.display || !m.text_mode || m.display->closed() || !m.display->seen())
        return;
    std::fflush(stdout);
    m.console_changed = true;
    show_console(m, true);
    while (m.keys.empty() && !m.display->closed())
        take_console_input(m, 10);
    m.display.reset();
}

// Writes console text; on a terminal, control bytes other than tab, line
// end and carriage return are shown as '?', so text from a file cannot
// steer the terminal.
void console_write(const char* text, size_t n)
{
    Machine& m = machine();
    if (m.console_in_window) {
        m.console.write(text, n);
        m.console_changed = true;
    }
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

// After console output: the window opens at the first, and shows the text.
void console_written()
{
    Machine& m = machine();
    if (!m.console_in_window)
        return;
    start_console_window(m);
    show_console(m, false);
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
        if (m.console_in_window) {
            // The same window shows the frame from the next present on.
            start_console_window(m);
            m.text_mode = false;
        }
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
        if (m.console_in_window) {
            // The window shows the console again, as it was.
            m.text_mode = true;
            m.console_changed = true;
            show_console(m, true);
        } else {
            m.display.reset();
        }
        m.mouse = MouseDriver();
        m.keys.clear();
    }
}

}  // namespace

unsigned char* const vmem = frame;

void clrscr()
{
    Machine& m = machine();
    if (m.console_in_window) {
        m.console.clear();
        m.console_changed = true;
    }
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
        console_written();
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    console_write(big.data(), size_t(n));
    console_written();
    return n;
}

int getch()
{
    Machine& m = machine();
    std::fflush(stdout);
    if (m.console_in_window)
        return console_getch(m);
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
    if (m.console_in_window && m.display && m.display->closed())
        return 1;  // the window is gone: Esc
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
    return answer_int86(number, in, out, [&m](unsigned mode) { set_mode(m, mode); }, m.mouse,
                        m.display.get());
}

}  // namespace pc
