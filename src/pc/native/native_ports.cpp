#include "pc/native/native_ports.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "pc/clock.h"
#include "pc/terminal/terminal_session.h"
#include "pc/terminal/terminal_display.h"
#include "pc/window/window.h"

namespace pc {

void StdoutConsole::write(const char* text, size_t n)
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
        const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\b') || c == 0x7F;
        safe[used++] = control ? '?' : char(c);
        if (used == sizeof safe) {
            std::fwrite(safe, 1, used, stdout);
            used = 0;
        }
    }
    std::fwrite(safe, 1, used, stdout);
}

void StdoutConsole::clear()
{
    if (!terminal::output_is_terminal())
        return;
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
    terminal::set_line_open(false);
}

void StdoutConsole::flush() { std::fflush(stdout); }

void StdoutConsole::give_up(const std::string& why)
{
    terminal::end_line();
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    terminal::restore();
    std::exit(2);
}

void ScreensaverConsole::write(const char* text, size_t n)
{
    if (!isatty(STDOUT_FILENO))
        std::fwrite(text, 1, n, stdout);
}

void ScreensaverConsole::flush() { std::fflush(stdout); }

void ScreensaverConsole::give_up(const std::string& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    std::exit(2);
}

bool StdinKeys::poll(Input& input, int wait_ms) { return terminal::read_input(input, wait_ms); }

bool StdinKeys::ended() const { return terminal::input_ended(); }

long long SystemClock::now_us() { return monotonic_us(); }

void SystemClock::sleep_until_us(long long deadline)
{
    const struct timespec t = {time_t(deadline / 1000000), long(deadline % 1000000) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// TALVEX_DISPLAY=window or =terminal chooses; otherwise the window, and the
// terminal when no window can be opened and standard output is a terminal.
std::unique_ptr<Screen> NativeScreens::open_flight(std::string& why)
{
    if (settings_.screensaver)
        return open_screensaver_window(settings_.screensaver_window, why);
    switch (settings_.display) {
    case HostSettings::Display::terminal:
        return open_terminal_display(settings_.terminal_graphics, why);
    case HostSettings::Display::window:
        return open_window(why);
    case HostSettings::Display::automatic:
        break;
    }
    std::string window_why;
    if (auto window = open_window(window_why))
        return window;
    std::string terminal_why;
    if (auto terminal = open_terminal_display(settings_.terminal_graphics, terminal_why))
        return terminal;
    why = window_why + ", and " + terminal_why;
    return nullptr;
}

std::unique_ptr<Screen> NativeScreens::open_console(std::string& why) { return open_console_window(why); }

}  // namespace pc
