// Writing a whole text to a file descriptor.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace katalog {

// The write(2) used; the tests give one of their own.
using WriteFunction = ssize_t (*)(int fd, const void* bytes, size_t size);

// Writes every byte, going on after short and interrupted writes. False,
// with errno set, on an error, and also when a write takes no byte at all
// (which would otherwise be retried for ever): errno is then EIO.
bool write_all(int fd, std::string_view text, WriteFunction write_function = nullptr);

}  // namespace katalog
