#include "pc/terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {

namespace {

struct termios saved;
bool have_saved = false;
volatile sig_atomic_t raw_now = 0;
std::atomic<const char*> restore_text{nullptr};
void (*resume_callback)() = nullptr;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t line_open = 0;
bool started = false;
bool in_is_tty = false;
bool out_is_tty = false;
bool ended = false;
TerminalKeys keys_decoder;
long long last_byte_ms = 0;


long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void write_all(int fd, const char* text, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, text, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += w;
        n -= size_t(w);
    }
}

void enter_raw()
{
    if (!have_saved)
        return;
    struct termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0)
        raw_now = 1;
}

// The console left the cursor in the middle of a line: end it, so that
// the shell's prompt starts on a line of its own.
void end_open_line()
{
    if (line_open && out_is_tty)
        write_all(STDOUT_FILENO, "\n", 1);
    line_open = 0;
}

void restore_now(bool ending = false)
{
    // On Ctrl+Z the shell may take the terminal back (the program's shell
    // stops at once) before this has run; with SIGTTOU blocked the terminal
    // is still put back, instead of the program being stopped here and
    // stopping itself a second time when it is continued.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    const char* text = restore_text.load();
    if (text && out_is_tty)
        write_all(STDOUT_FILENO, text, strlen(text));
    if (have_saved && raw_now) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        raw_now = 0;
    }
    if (ending)
        end_open_line();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void on_exit_restore()
{
    // What the console still holds goes out first, then the line is ended.
    std::fflush(stdout);
    restore_now(true);
}

void on_fatal_signal(int sig)
{
    restore_now(true);
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_stop(int)
{
    const int saved_errno = errno;
    restore_now();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued: take the terminal again.
    struct sigaction sa = {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    enter_raw();
    resumed = 1;
    errno = saved_errno;
}

void install(int sig, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

void check_resumed()
{
    if (resumed) {
        resumed = 0;
        if (resume_callback)
            resume_callback();
    }
}

}  // namespace

void start()
{
    if (started)
        return;
    started = true;
    in_is_tty = isatty(STDIN_FILENO);
    out_is_tty = isatty(STDOUT_FILENO);
    if (in_is_tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
        have_saved = true;
        enter_raw();
    }
    std::atexit(on_exit_restore);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        install(sig, on_fatal_signal);
    install(SIGTSTP, on_stop);
    // A terminal or pipe that went away must end the program through the
    // handlers above, not silently.
    signal(SIGPIPE, SIG_IGN);
}

void restore() { restore_now(); }

void set_line_open(bool open) { line_open = open ? 1 : 0; }

void end_line()
{
    std::fflush(stdout);
    end_open_line();
}

void resume() { enter_raw(); }

bool input_is_terminal()
{
    start();
    return in_is_tty;
}

bool output_is_terminal()
{
    start();
    return out_is_tty;
}

void set_restore_text(const char* text) { restore_text.store(text); }

void on_resume(void (*callback)()) { resume_callback = callback; }

TerminalKeys& decoder() { return keys_decoder; }

bool input_ended() { return ended; }

void read_input(KeyQueue& keys, int wait_ms)
{
    start();
    check_resumed();
    if (ended)
        return;
    const bool escape_pending = in_is_tty && keys_decoder.pending();
    if (escape_pending) {
        const long long left = last_byte_ms + keys_decoder.wait_ms() - now_ms();
        if (left <= 0) {
            keys_decoder.flush(keys);
            return;
        }
        if (wait_ms < 0 || wait_ms > left)
            wait_ms = int(left);
    }
    // Piped input is taken in as it is asked for, so a long pipe does not
    // fill the queue; a terminal is always read, so escape sequences are
    // never left half-read.
    if (!in_is_tty && keys.size() > 0)
        return;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, wait_ms);
    if (ready <= 0) {
        if (escape_pending && now_ms() - last_byte_ms >= keys_decoder.wait_ms())
            keys_decoder.flush(keys);
        return;
    }
    unsigned char buf[256];
    const size_t room = size_t(KeyQueue::capacity - keys.size());
    const size_t want = in_is_tty ? sizeof buf : (room < sizeof buf ? room : sizeof buf);
    if (want == 0)
        return;
    const ssize_t n = read(STDIN_FILENO, buf, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // End of piped input (or a terminal that went away).
        ended = true;
        return;
    }
    last_byte_ms = now_ms();
    for (ssize_t i = 0; i < n; i++) {
        if (in_is_tty)
            keys_decoder.feed(buf[i], keys);
        else
            keys.push(buf[i]);
    }
}

}  // namespace pc::terminal
