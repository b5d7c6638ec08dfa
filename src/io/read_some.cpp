/*
 * Repeats interrupted reads; short counts and other errors go straight to the caller.
 */
#include "io/read_some.h"

#include <unistd.h>

#include <cerrno>

namespace pc {

ssize_t read_some(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t read_some_at(int fd, void* buffer, size_t size, off_t offset)
{
    ssize_t n;
    // The same offset serves each retry, as an interrupted call transferred nothing.
    do
        n = ::pread(fd, buffer, size, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace pc
