// The monotonic clock the host times things by: key timeouts, the terminal's
// write deadlines, the console window's redraws, the frame times.
// Async-signal-safe.
#pragma once

#include <time.h>

namespace pc {

inline long long monotonic_us()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

inline long long monotonic_ms() { return monotonic_us() / 1000; }

}  // namespace pc
