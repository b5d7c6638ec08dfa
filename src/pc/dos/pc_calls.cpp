// The calls the program makes of its PC (pc/pc.h), answered by the one
// machine the start-up put in place.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/core/machine.h"
#include "pc/dos/pc.h"
#include "pc/dos/pc_calls.h"

namespace pc {

namespace {

unsigned char frame[frame_bytes];
Machine* running = nullptr;

Machine& machine()
{
    if (!running) {
        std::fputs("talvex: the PC was not started\n", stderr);
        std::abort();
    }
    return *running;
}

}  // namespace

// A const at namespace scope would be local to this source file; the extern declaration in the
// included header makes it visible to the program.
unsigned char* const vmem = frame;

// Just the pointer is kept, so the machine must stay alive while calls can come. After nullptr,
// the next call that needs a machine aborts.
void run_on(Machine* machine) { running = machine; }

void clrscr() { machine().clrscr(); }

int cprintf(const char* format, ...)
{
    Machine& m = machine();
    char small[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return n;
    // n excludes the terminator: 1023 characters still fit, while 1024 take the longer way.
    if (size_t(n) < sizeof small) {
        m.print(small, size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it is started afresh.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    m.print(big.data(), size_t(n));
    return n;
}

int getch() { return machine().getch(); }

int kbhit() { return machine().kbhit(); }

void delay(unsigned ms) { machine().delay(ms); }

int int86(int number, REGS* in, REGS* out) { return machine().int86(number, in, out); }

}  // namespace pc
