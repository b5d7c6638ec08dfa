#include "katalog/output/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace katalog {

namespace {

// The system's write, as a WriteFunction (its own type differs from one
// system to another).
ssize_t system_write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

}  // namespace

bool write_all(int fd, std::string_view text, WriteFunction write_function)
{
    const WriteFunction write_some = write_function ? write_function : system_write;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write_some(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // No byte taken and no error told: trying again would take none
            // again.
            errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace katalog
