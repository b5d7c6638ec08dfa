#include "pc/terminal/tty/terminal_session.h"

#include <fcntl.h>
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

#include "io/read_some.h"
#include "pc/core/clock.h"

namespace pc::terminal {

namespace {

struct termios saved;
volatile sig_atomic_t have_saved = 0;
volatile sig_atomic_t raw_now = 0;
// The terminal the keys are read from, whose settings raw mode changes:
// standard input when it is a terminal; when it is a pipe, the controlling
// terminal (/dev/tty), once a flight in the terminal takes it; -1: none.
volatile sig_atomic_t keys_fd = -1;
std::atomic<const char*> restore_text{nullptr};
void (*resume_callback)() = nullptr;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t line_open = 0;
bool started = false;
bool in_is_tty = false;
bool out_is_tty = false;
bool pipe_ended = false;     // piped standard input is at its end
bool terminal_gone = false;  // the terminal the keys come from hung up
TerminalKeys keys_decoder;
long long last_byte_ms = 0;
// The program holds the terminal (raw mode, and whatever the display set up)
// from start() until the last restore().
volatile sig_atomic_t holding = 0;
// Where the display's text goes: a description of the terminal of our own,
// opened non-blocking, so that a terminal that stops taking output never
// holds up the program. (Standard output's own description is shared with the
// shell; making that non-blocking would change how the shell writes.) When no
// such description can be opened, standard output as it is.
int out_fd = STDOUT_FILENO;
// The way out gives the terminal this long to take the restoring text; what
// it has not taken by then is left to a helper that waits up to a minute.
constexpr int restore_wait_ms = 300;
constexpr unsigned helper_life_s = 60;
constexpr int handled_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE,  SIGILL, SIGABRT, SIGTSTP, SIGCONT};
void open_output()
{
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* name = ttyname(STDOUT_FILENO);
        if (name)
            fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return;
    if (isatty(fd))
        out_fd = fd;
    else
        close(fd);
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
    // TCSANOW and a separate flush of the input, not TCSAFLUSH: that would
    // first wait for all output to be taken, forever on a stalled terminal.
    tcflush(keys_fd, TCIFLUSH);
    if (tcsetattr(keys_fd, TCSANOW, &raw) == 0)
        raw_now = 1;
}

// The program may take the terminal: it is in the terminal's foreground (a
// program continued in the background leaves the terminal to the shell).
bool in_foreground()
{
    const int fd = in_is_tty ? STDIN_FILENO : STDOUT_FILENO;
    return tcgetpgrp(fd) == getpgrp();
}

// Writes text, waiting at most wait_ms milliseconds for a terminal that does
// not take it; returns how many bytes it took.
size_t write_for(const char* text, size_t n, int wait_ms);

// The program ends now, but the terminal has not taken the text that sets its
// screen back (its reader is stalled, as a frozen SSH session's is). A small
// process of its own waits for the terminal and writes the rest, so that a
// terminal that comes back is restored all the same; it ends when that is
// done, when the terminal hangs up, or after helper_life_s.
void leave_to_helper(const char* text, size_t n)
{
    // _Fork, not fork: no fork handlers run, so this is safe in a signal
    // handler, whatever the signal interrupted. The helper starts with every
    // signal blocked, and takes its own dispositions before any can arrive.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    if (_Fork() != 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    // A session of its own: the hang-up that the end of a program leading
    // its session sends does not reach it, and it is no job of the shell's.
    // (A terminal that hangs up ends its writes all the same.)
    signal(SIGHUP, SIG_IGN);
    setsid();
    // Nor does it keep the program's working directory busy (a file system
    // that could not be unmounted while it waits).
    if (chdir("/") != 0) {
        // (It stays where it was: nothing else depends on it.)
    }
    for (int sig : handled_signals)
        if (sig != SIGHUP)
            signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    alarm(helper_life_s);
    // Only the terminal is kept open: whoever waits for the program's other
    // files (a pipe on standard error) is not kept waiting.
    if (out_fd != STDOUT_FILENO) {
        dup2(out_fd, STDOUT_FILENO);
        out_fd = STDOUT_FILENO;
    }
    close(STDIN_FILENO);
    close(STDERR_FILENO);
    close_range(3, ~0U, 0);
    write_for(text, n, int(helper_life_s) * 1000);
    _exit(0);
}

// The console left the cursor in the middle of a line: end it, so that
// the shell's prompt starts on a line of its own.
void end_open_line()
{
    if (line_open && out_is_tty)
        write_for("\n", 1, restore_wait_ms);
    line_open = 0;
}

// Puts the terminal back; for good (the program ends) also ends an open
// line, and leaves to a helper what a stalled terminal did not take.
void restore_now(bool for_good)
{
    // On Ctrl+Z the shell may take the terminal back (the program's shell
    // stops at once) before this has run; with SIGTTOU blocked the terminal
    // is still put back, instead of the program being stopped here and
    // stopping itself a second time when it is continued.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    //
    // The settings first: they never wait for the output, so even a stalled
    // terminal gets them back at once. The text then has a short while; when
    // the program ends, a stalled terminal's pending output is dropped for
    // it, and only what even then finds no room is left to a helper, rather
    // than the program staying alive for a reader that may never come back.
    if (have_saved && raw_now) {
        tcflush(keys_fd, TCIFLUSH);
        tcsetattr(keys_fd, TCSANOW, &saved);
        raw_now = 0;
    }
    const char* text = restore_text.load();
    const size_t n = text && out_is_tty ? strlen(text) : 0;
    size_t sent = write_for(text, n, restore_wait_ms);
    if (sent < n && for_good) {
        // The terminal did not take it in time. What it holds of the flight
        // and has not shown yet is dropped (the text leaves that screen
        // anyway), so that the text goes in whole now, before anything the
        // shell writes once the program is gone. It is written again from
        // its start, CAN, which cancels a sequence the terminal got in part.
        tcflush(out_fd, TCOFLUSH);
        sent = write_now(text, n);
    }
    if (sent < n && for_good) {
        // The rest, and the line end after it, once the terminal drains.
        static char rest[256];
        size_t left = n - sent < sizeof rest - 1 ? n - sent : sizeof rest - 1;
        memcpy(rest, text + sent, left);
        if (line_open && out_is_tty)
            rest[left++] = '\n';
        line_open = 0;
        leave_to_helper(rest, left);
    } else if (for_good) {
        end_open_line();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_for_good()
{
    holding = 0;
    restore_now(true);
}

void on_exit_restore()
{
    // What the console still holds goes out first, then the line is ended.
    std::fflush(stdout);
    restore_for_good();
}

void on_fatal_signal(int sig)
{
    restore_for_good();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Continued, after a stop of any kind (Ctrl+Z, or SIGSTOP which no program
// can catch, after which the shell has put its own settings back): take the
// terminal again and have the display draw everything anew.
void on_continue(int)
{
    const int saved_errno = errno;
    if (holding && in_foreground()) {
        enter_raw();
        resumed = 1;
    }
    errno = saved_errno;
}

void on_stop(int)
{
    const int saved_errno = errno;
    restore_now(false);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued: SIGCONT's handler has taken the terminal again.
    struct sigaction sa = {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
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

void push_host_key(void* input, HostKey key) { static_cast<Input*>(input)->host_key(key); }

// Takes in everything the terminal has: keys, and mouse reports (which the
// decoder hands to the mouse), however much was typed or pasted.
void read_terminal(Input& input)
{
    char buf[4096];
    // The first read follows a poll that found input: nothing there means
    // the terminal went away. Later reads find nothing once all is taken
    // (VMIN = 0), and follow only a read that filled the buffer.
    // A bound all the same, so that a terminal flooded with input still
    // leaves time for the frames.
    for (int reads = 0; reads < 64; reads++) {
        const bool first = reads == 0;
        const ssize_t n = read_some(keys_fd, buf, sizeof buf);
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            if (first)
                terminal_gone = true;
            break;
        }
        take_typed(buf, size_t(n), input);
        // A read that did not fill the buffer took all there was; what comes
        // after it is read at the next look.
        if (size_t(n) < sizeof buf)
            break;
    }
}

// The keys of a sequence begun too long ago to be one: an Esc and what came
// after it.
void take_pending(KeyBuffer& keys)
{
    KeyQueue decoded;
    keys_decoder.flush(decoded);
    take_decoded(decoded, keys);
}

// Takes in what the pipe on standard input has, a byte a key, as far as the
// keyboard buffer has room.
void read_pipe(KeyBuffer& keys)
{
    if (keys.room() == 0)
        return;
    unsigned char buf[KeyBuffer::capacity];
    const ssize_t n = read(STDIN_FILENO, buf, size_t(keys.room()));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        pipe_ended = true;
        return;
    }
    for (ssize_t i = 0; i < n; i++)
        keys.push(buf[i]);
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
    if (in_is_tty) {
        keys_fd = STDIN_FILENO;
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            have_saved = 1;
            enter_raw();
        }
    }
    if (out_is_tty)
        open_output();
    holding = 1;
    std::atexit(on_exit_restore);
    for (int sig : handled_signals)
        if (sig != SIGTSTP && sig != SIGCONT)
            install(sig, on_fatal_signal);
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
    // A terminal or pipe that went away must end the program through the
    // handlers above, not silently.
    signal(SIGPIPE, SIG_IGN);
}

void restore() { restore_for_good(); }

bool take_terminal_keys()
{
    start();
    if (keys_fd >= 0)
        return true;
    if (!out_is_tty)
        return false;
    // The controlling terminal, when it is the one on standard output (the
    // session's own terminal tells its session): the keys typed where the
    // flight is shown. Another terminal's keys belong to whoever runs there.
    if (tcgetsid(STDOUT_FILENO) != getsid(0))
        return false;
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    // In this order, for the restoring handlers: nothing is put back before
    // the settings are saved, and raw mode is taken last.
    keys_fd = fd;
    have_saved = 1;
    enter_raw();
    return true;
}

void set_line_open(bool open) { line_open = open ? 1 : 0; }

void end_line()
{
    std::fflush(stdout);
    end_open_line();
}

size_t write_now(const char* text, size_t n)
{
    size_t sent = 0;
    while (sent < n) {
        if (out_fd == STDOUT_FILENO) {
            // A blocking description: write only when the terminal takes some.
            struct pollfd p = {out_fd, POLLOUT, 0};
            if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT))
                break;
        }
        const ssize_t w = write(out_fd, text + sent, n - sent);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            break;  // EAGAIN: full; anything else: gone, and its hang-up ends the program
        }
        sent += size_t(w);
    }
    return sent;
}

bool write_within(const char* text, size_t n, int wait_ms) { return write_for(text, n, wait_ms) == n; }

namespace {

size_t write_for(const char* text, size_t n, int wait_ms)
{
    const long long deadline = monotonic_ms() + wait_ms;
    size_t sent = 0;
    for (;;) {
        sent += write_now(text + sent, n - sent);
        if (sent == n)
            return sent;
        const long long left = deadline - monotonic_ms();
        if (left <= 0)
            return sent;
        struct pollfd p = {out_fd, POLLOUT, 0};
        if (poll(&p, 1, int(left)) < 0 && errno != EINTR)
            return sent;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return sent;
    }
}

}  // namespace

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

bool input_ended() { return (in_is_tty || pipe_ended) && (keys_fd < 0 || terminal_gone); }

void take_typed(const char* bytes, size_t n, Input& input)
{
    if (n == 0)
        return;
    last_byte_ms = monotonic_ms();
    KeyQueue decoded;
    keys_decoder.on_host_key(push_host_key, &input);
    for (size_t i = 0; i < n; i++) {
        keys_decoder.feed(uint8_t(bytes[i]), decoded);
        take_decoded(decoded, input.keys);
    }
    keys_decoder.on_host_key(nullptr, nullptr);
}

int read_raw(unsigned char* bytes, size_t n, int wait_ms)
{
    start();
    if (keys_fd < 0 || terminal_gone)
        return -1;
    struct pollfd p = {keys_fd, POLLIN, 0};
    const int ready = poll(&p, 1, wait_ms < 0 ? 0 : wait_ms);
    if (ready <= 0)
        return 0;
    const ssize_t got = read(keys_fd, bytes, n);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN ? 0 : -1;
    if (got == 0) {
        terminal_gone = true;  // the terminal hung up
        return -1;
    }
    return int(got);
}

bool read_input(Input& input, int wait_ms)
{
    start();
    check_resumed();
    const bool from_terminal = keys_fd >= 0 && !terminal_gone;
    const bool from_pipe = !in_is_tty && !pipe_ended;
    if (!from_terminal && !from_pipe)
        return false;
    KeyBuffer& keys = input.keys;
    const bool escape_pending = from_terminal && keys_decoder.pending();
    if (escape_pending) {
        const long long left = last_byte_ms + keys_decoder.wait_ms() - monotonic_ms();
        if (left <= 0) {
            take_pending(keys);
            return false;
        }
        if (wait_ms < 0 || wait_ms > left)
            wait_ms = int(left);
    }
    // Piped input is taken in as the buffer has room for it; a terminal is
    // always read, so escape sequences are never left half-read. (With a
    // pipe on standard input and the terminal taken for the flight, both.)
    struct pollfd p[2];
    nfds_t count = 0;
    if (from_terminal)
        p[count++] = {keys_fd, POLLIN, 0};
    const bool pipe_polled = from_pipe && keys.room() > 0;
    if (pipe_polled)
        p[count++] = {STDIN_FILENO, POLLIN, 0};
    if (count == 0)
        return false;
    const int ready = poll(p, count, wait_ms);
    if (ready <= 0) {
        if (escape_pending && monotonic_ms() - last_byte_ms >= keys_decoder.wait_ms())
            take_pending(keys);
        return wait_ms > 0;
    }
    if (from_terminal && p[0].revents)
        read_terminal(input);
    if (pipe_polled && p[count - 1].revents)
        read_pipe(keys);
    return wait_ms > 0;
}

}  // namespace pc::terminal
