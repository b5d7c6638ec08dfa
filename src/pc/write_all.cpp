#include "pc/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {
constexpr int stall_limit_ms = 1000;
}  // namespace

bool write_all(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Bounded, so that a stalled terminal cannot hold up a
                // signal handler putting it back for ever.
                struct pollfd out = {fd, POLLOUT, 0};
                if (poll(&out, 1, stall_limit_ms) == 0)
                    return false;
                continue;
            }
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace pc
