#include "pc/native/native_ports.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/read_some.h"
#include "pc/core/clock.h"
#include "pc/capture/pictures_folder.h"
#include "pc/native/way_home.h"
#include "pc/terminal/tty/terminal_session.h"
#include "pc/terminal/terminal_display.h"
#include "pc/window/window.h"

namespace pc {

namespace {

// The terminal's size in cells; 0 x 0 when it does not say.
void terminal_size(int& columns, int& rows)
{
    struct winsize w = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0) {
        columns = w.ws_col;
        rows = w.ws_row;
    } else {
        columns = rows = 0;
    }
}

void put(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// What takes the hint away, for every way out while it shows. Static: it
// must outlast the console, as the way out may come after.
char hint_erase[64];

}  // namespace

StdoutConsole::~StdoutConsole()
{
    hint("");
    flush();
    tell_held();
}

// Standard error on the terminal the console clears: held until the clear.
void StdoutConsole::tell_after_clear(const std::vector<std::string>& lines)
{
    held_.insert(held_.end(), lines.begin(), lines.end());
    if (!(terminal::output_is_terminal() && isatty(STDERR_FILENO)))
        tell_held();
}

// The held lines go to standard error; on the console's terminal the
// cursor's place is followed through them, as through the console's text,
// so that a hint still finds its place.
void StdoutConsole::tell_held()
{
    if (held_.empty())
        return;
    std::fflush(stdout);
    std::string unused;
    for (const std::string& line : held_) {
        const std::string told = "talvex: " + line + "\n";
        std::fputs(told.c_str(), stderr);
        if (terminal::output_is_terminal())
            text_.write(told.data(), told.size(), unused);
    }
    std::fflush(stderr);
    held_.clear();
}

void StdoutConsole::write(const char* text, size_t n)
{
    if (n > 0)
        terminal::set_line_open(text[n - 1] != '\n');
    if (!terminal::output_is_terminal()) {
        std::fwrite(text, 1, n, stdout);
        return;
    }
    safe_.clear();
    text_.write(text, n, safe_);
    put(safe_);
}

void StdoutConsole::clear()
{
    if (!terminal::output_is_terminal())
        return;
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
    terminal::set_line_open(false);
    int columns, rows;
    terminal_size(columns, rows);
    text_.cleared(columns, rows);
    tell_held();
}

void StdoutConsole::flush()
{
    if (terminal::output_is_terminal()) {
        safe_.clear();
        text_.flush(safe_);
        put(safe_);
    }
    std::fflush(stdout);
}

// The hint goes to the terminal the keys come from, beside the console's
// text, and is taken away with the key. A terminal that changed its size
// meanwhile may have moved the text (reflowed it): the hint is then left,
// rather than erasing a line that may be the console's.
void StdoutConsole::hint(const std::string& text)
{
    if (!terminal::output_is_terminal() || !terminal::input_is_terminal())
        return;
    int columns, rows;
    terminal_size(columns, rows);
    if (text.empty()) {
        if (!hint_shown_)
            return;
        hint_shown_ = false;
        terminal::set_restore_text(nullptr);
        if (columns == hint_columns_ && rows == hint_rows_) {
            std::fputs(hint_erase, stdout);
            std::fflush(stdout);
        }
        return;
    }
    if (hint_shown_)
        return;
    flush();
    std::string show, erase;
    if (!text_.hint("(" + text + ")", columns, rows, show, erase) || erase.size() >= sizeof hint_erase)
        return;
    std::memcpy(hint_erase, erase.c_str(), erase.size() + 1);
    put(show);
    std::fflush(stdout);
    hint_shown_ = true;
    hint_columns_ = columns;
    hint_rows_ = rows;
    terminal::set_restore_text(hint_erase);
}

// On a line of its own, after the console's text.
void StdoutConsole::tell(const std::string& line)
{
    hint("");
    flush();
    terminal::end_line();
    std::fprintf(stderr, "talvex: %s\n", line.c_str());
}

void StdoutConsole::give_up(const std::string& why)
{
    hint("");
    flush();
    terminal::end_line();
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    terminal::restore();
    std::exit(2);
}

// The screensaver's console goes nowhere: a hack's standard output is
// XScreenSaver's log, and the load report every start is nobody's news.
void ScreensaverConsole::write(const char*, size_t) {}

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

namespace {

// The user's home: HOME when it is an absolute path, else the password
// database's.
std::string home_directory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

// A small text file whole; empty when it cannot be read. Only a regular
// file is read, and it is opened without waiting, so that a FIFO or a
// device in its place cannot hold the flight up.
std::string small_file(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return text;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[4096];
        ssize_t n;
        while (text.size() < 65536 && (n = read_some(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
    }
    close(fd);
    return text;
}

// Makes a folder unless it is there; 0 or the errno.
int make_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return 0;
    const int error = errno;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error;
}

// The user's pictures folder: XDG_PICTURES_DIR from the environment when
// it is an absolute path, else as user-dirs.dirs names it.
std::string users_pictures(const std::string& home)
{
    const char* given = std::getenv("XDG_PICTURES_DIR");
    if (given && given[0] == '/' && !home.empty()) {
        std::string folder = given;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return pictures_folder(home, small_file(user_dirs_file(home, std::getenv("XDG_CONFIG_HOME"))));
}

}  // namespace

// Asked at every capture, so that a directory made writable (or not)
// meanwhile counts. Only the pictures folder and its talvex/ are made: a
// home that is not there is not made (as a user such as nobody has none).
// The current directory is named by its whole path, so that the title and
// the notice say where a capture went.
CaptureDirectory CaptureFolder::directory()
{
    const std::string here = current_directory();
    const std::string here_named = here.empty() ? "." : here;
    // (getcwd names no directory that was removed.)
    const std::string here_told = here.empty() ? "the current directory" : "the current directory " + here;
    // (A directory removed while the program runs in it holds no new file.)
    struct stat st;
    int here_error = 0;
    if (access(".", W_OK | X_OK) != 0)
        here_error = errno;
    else if (stat(".", &st) != 0 || st.st_nlink == 0)
        here_error = ENOENT;
    if (here_error == 0)
        return {here_named, ""};
    CaptureDirectory place;
    place.passed_over = here_told + " cannot be written (" + std::strerror(here_error) + ")";
    const std::string pictures = users_pictures(home_directory());
    if (pictures.empty()) {
        place.passed_over += ", and there is no home directory for a pictures folder";
        return place;
    }
    const std::string folder = pictures + "/talvex";
    for (const std::string& make : {pictures, folder}) {
        if (const int error = make_folder(make)) {
            place.passed_over += ", and " + make + " cannot be made (" + std::strerror(error) + ")";
            return place;
        }
    }
    place.path = folder;
    return place;
}

}  // namespace pc
