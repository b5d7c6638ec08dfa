/*
 * Writes a text to a temporary file beside the output and renames it into place. Permissions,
 * content and sync all come before the rename, so the output's name does not lead to a
 * half-written text.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The permissions a newly created file gets: 0666 less the umask.
mode_t new_file_mode()
{
    // umask can be read only by setting it, so the second call restores it at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_whole_file(const std::string& name, const std::string& text, std::string& error)
{
    std::string pattern = name + ".XXXXXX";
    // mkstemp fills in the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::fchmod(fd, new_file_mode()) == 0 && write_all(fd, text) &&
                         ::fsync(fd) == 0;
    // Kept because close may overwrite errno; a write error is reported in preference to a close
    // error.
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    const int close_errno = errno;
    if (!written || !closed) {
        ::unlink(temporary.data());
        error = "cannot write " + name + ": " + std::strerror(written ? close_errno : write_errno);
        return false;
    }
    if (::rename(temporary.data(), name.c_str()) != 0) {
        const int rename_errno = errno;
        ::unlink(temporary.data());
        error = "cannot write " + name + ": " + std::strerror(rename_errno);
        return false;
    }
    return true;
}
