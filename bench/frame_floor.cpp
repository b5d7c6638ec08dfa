// The least a PC can do for the program's flight: the program's own main on
// a PC that keeps the frame in memory and shows it nowhere, takes the keys
// from standard input (each byte a key, Enter once it ends), has a mouse
// that never moves, and waits out each delay with one sleep. What a frame
// costs here is the floor under every real screen: the program's own work
// and the sleep and wake-up between frames.
//
//   talvex_frame_floor [--warm] [--sweep MICKEYS] [--write BYTES] [--x11]
//                                        (in the catalogue's directory)
//
// With TALVEX_FRAME_TIMES=FILE it writes the moment each frame is shown as
// the real program does (frame number, microseconds, a line written through
// at once), so that the same sampling of its CPU time applies. At the end it
// tells on standard error how long the program's own work took a frame (from
// the return of one delay to the next call): "work a frame: median M us,
// p10 A us, p90 B us, N frames". With --warm every delay returns at once,
// so the frames follow each other with warm caches: the work alone. With
// --sweep the mouse moves MICKEYS a frame, 90 frames to the right, 90 back
// to the left and so on, as a mouse swept to and fro over 90 columns of the
// terminal moves it: the view turns, and every star moves. With --write every
// frame also writes BYTES bytes to standard output in one write (the cursor
// sent home, then spaces), as a terminal display sends a frame's text: run
// in a terminal, what that alone costs. With --x11 every frame also hands the
// X server of DISPLAY one request that asks nothing (NoOp): what waking a
// window's server once a frame alone costs, whatever the window shows.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/core/clock.h"
#include "pc/input/mouse_driver.h"
#include "pc/dos/pc.h"

int talvex_program_main();

namespace {

unsigned char frame[pc::frame_bytes];

bool warm = false;
int sweep_mickeys = 0;
std::vector<char> frame_text;  // written every frame with --write
Display* x_server = nullptr;   // woken every frame with --x11

// Standard input, read in large pieces; the key test looks at it without
// waiting (one poll a frame while nothing is there), the key wait waits.
unsigned char input[1 << 16];
size_t input_used = 0, input_read = 0;
bool input_ended = false;
int waiting_key = -1;

int next_input_byte(bool wait)
{
    if (input_used == input_read && !input_ended) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (!wait && poll(&p, 1, 0) <= 0)
            return -1;
        ssize_t n;
        do
            n = read(STDIN_FILENO, input, sizeof input);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            input_ended = true;
        else
            input_read = size_t(n), input_used = 0;
    }
    return input_used < input_read ? input[input_used++] : -1;
}

// A mouse that is there and never moves.
class StillMouse : public pc::MouseHome {
public:
    bool has_mouse() const override { return true; }
    void show_cursor(bool) override {}
};
StillMouse still_mouse;
pc::MouseDriver mouse;

// The frame times, as the real program writes them.
std::FILE* times = nullptr;
long frames_shown = 0;

// The program's work: from the end of one delay to the start of the next.
long long work_began_us = -1;
std::vector<long long> work_us;

void note_frame_time(long long now_us)
{
    frames_shown++;
    if (!times)
        return;
    if (std::fprintf(times, "%ld %lld\n", frames_shown, now_us) < 0 || std::fflush(times) != 0) {
        std::fprintf(stderr, "talvex_frame_floor: cannot write the frame times\n");
        std::exit(2);
    }
}

long long percentile(const std::vector<long long>& sorted, int p)
{
    return sorted[std::min(sorted.size() - 1, sorted.size() * size_t(p) / 100)];
}

}  // namespace

namespace pc {

unsigned char* const vmem = frame;

void clrscr() {}

int cprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    return n;
}

int getch()
{
    if (waiting_key >= 0) {
        const int key = waiting_key;
        waiting_key = -1;
        return key;
    }
    const int key = next_input_byte(true);
    return key < 0 ? 13 : key;
}

int kbhit()
{
    if (waiting_key < 0)
        waiting_key = next_input_byte(false);
    return waiting_key >= 0 ? 1 : 0;
}

void delay(unsigned ms)
{
    const long long now = monotonic_us();
    if (work_began_us >= 0)
        work_us.push_back(now - work_began_us);
    if (!frame_text.empty() && write(STDOUT_FILENO, frame_text.data(), frame_text.size()) < 0 && errno != EAGAIN)
        std::exit(2);
    if (x_server) {
        XNoOp(x_server);
        XFlush(x_server);
    }
    note_frame_time(now);
    mouse.add_motion((frames_shown / 90) % 2 == 0 ? sweep_mickeys : -sweep_mickeys, 0);
    if (!warm) {
        const long long deadline = now + 1000LL * ms;
        const struct timespec t = {time_t(deadline / 1000000), long(deadline % 1000000) * 1000L};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
    work_began_us = monotonic_us();
}

int int86(int number, REGS* in, REGS* out)
{
    if (out != in)
        *out = *in;
    if (number == 0x10 && out->h.ah == 0 && out->h.al == 0x13)
        std::memset(frame, 0, sizeof frame);
    if (number == 0x33)
        int33(mouse, *out, &still_mouse);
    return out->x.ax;
}

}  // namespace pc

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--warm") == 0) {
            warm = true;
        } else if (std::strcmp(argv[i], "--sweep") == 0 && i + 1 < argc) {
            sweep_mickeys = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            const int bytes = std::max(3, std::atoi(argv[++i]));
            frame_text.assign(size_t(bytes), ' ');
            std::memcpy(frame_text.data(), "\x1b[H", 3);
        } else if (std::strcmp(argv[i], "--x11") == 0) {
            x_server = XOpenDisplay(nullptr);
            if (!x_server) {
                std::fprintf(stderr, "talvex_frame_floor: cannot open the display %s\n", XDisplayName(nullptr));
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: talvex_frame_floor [--warm] [--sweep MICKEYS] [--write BYTES] [--x11]\n");
            return 2;
        }
    }
    if (const char* path = std::getenv("TALVEX_FRAME_TIMES"); path && *path) {
        times = std::fopen(path, "w");
        if (!times) {
            std::fprintf(stderr, "talvex_frame_floor: cannot write %s: %s\n", path, std::strerror(errno));
            return 2;
        }
    }
    work_us.reserve(1 << 16);
    const int status = talvex_program_main();
    if (times)
        std::fclose(times);
    if (!work_us.empty()) {
        std::sort(work_us.begin(), work_us.end());
        std::fprintf(stderr, "work a frame: median %lld us, p10 %lld us, p90 %lld us, %zu frames\n",
                     percentile(work_us, 50), percentile(work_us, 10), percentile(work_us, 90), work_us.size());
    }
    return status;
}
