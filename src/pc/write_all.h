// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

namespace pc {

// Writes all n bytes to fd: again after a signal (EINTR), and after waiting
// for room (POLLOUT) when fd is non-blocking and full (EAGAIN). False when
// the descriptor fails (a terminal or pipe that went away, a full disk) or
// takes nothing for a whole second. Async-signal-safe. (The terminal has a
// writer of its own that never blocks a frame: terminal::write_now.)
bool write_all(int fd, const void* data, size_t n);

}  // namespace pc
