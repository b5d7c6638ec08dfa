// Reading that goes on after a signal, for the host and the converter alike.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace pc {

// What read(2) gives (up to size bytes, 0 at the end, -1 with errno set),
// asked again while a signal cuts it short (EINTR).
ssize_t read_some(int fd, void* buffer, size_t size);

// The same from offset in the file (pread(2)), leaving the file offset where
// it was.
ssize_t read_some_at(int fd, void* buffer, size_t size, off_t offset);

}  // namespace pc
