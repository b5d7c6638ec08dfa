// Writing a whole buffer to a file: the pictures and recordings the host
// writes. (The terminal has writers of its own that never block a frame:
// terminal::write_now and write_within.)
#pragma once

#include <cstddef>

namespace pc {

// Writes all n bytes to fd, again after a signal (EINTR). False, with errno
// set, when a write fails; a write that takes nothing counts as a full disk
// (ENOSPC).
bool write_all(int fd, const void* data, size_t n);

}  // namespace pc
