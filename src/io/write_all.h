// Writing files, for the host (pictures, recordings, frame times) and the
// converter (the catalogue, its progress) alike. (The terminal has writers
// of its own that never block a frame: terminal::write_now and
// write_within.)
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// The write(2) used; tests give one of their own.
using WriteFunction = ssize_t (*)(int fd, const void* bytes, size_t size);

// Writes all n bytes to fd, going on after short writes and again after a
// signal (EINTR). False, with errno set, when a write fails; a write that
// takes nothing (and would take nothing again) counts as a full disk
// (ENOSPC).
bool write_all(int fd, const void* data, size_t n, WriteFunction write_function = nullptr);
inline bool write_all(int fd, std::string_view text, WriteFunction write_function = nullptr)
{
    return write_all(fd, text.data(), text.size(), write_function);
}

// The same at offset in the file, leaving the file offset where it was.
bool write_all_at(int fd, const void* data, size_t n, off_t offset);

// Opens path for writing from its start, as a file the user named for the
// program's output (the frame times): a new file is made (0666 less the
// umask), a regular file is emptied, a character device (/dev/null,
// /dev/full, a terminal) is taken as it is. A symbolic link is not
// followed, and a FIFO, a socket, a block device or a directory is refused,
// without waiting for a FIFO's reader. Returns the descriptor (blocking,
// close-on-exec), or -1 with errno set and why saying "PATH: reason".
int open_to_write(const std::string& path, std::string& why);

}  // namespace pc
