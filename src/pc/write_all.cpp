/*
 * Writes whole buffers to a descriptor and opens the files they go to. The two write loops carry
 * on after short writes and signals until all bytes are taken, one at the descriptor's own
 * position, the other at a given offset. The opener accepts regular files and character devices,
 * and empties a regular file only after checking what was opened. Failures leave their cause in
 * errno, and the opener also puts a message in why.
 */
#include "pc/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

bool write_all(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool write_all_at(int fd, const void* data, size_t n, off_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        // Moves with p: if 4 of 10 bytes are taken at offset 100, the next pass writes 6 at 104.
        offset += w;
        n -= size_t(w);
    }
    return true;
}

namespace {

// What a file that is not to be written is, or nullptr for one that may be.
const char* refused_kind(mode_t mode)
{
    if (S_ISREG(mode) || S_ISCHR(mode))
        return nullptr;
    if (S_ISLNK(mode))
        return "is a symbolic link (not followed)";
    if (S_ISFIFO(mode))
        return "is a FIFO";
    if (S_ISSOCK(mode))
        return "is a socket";
    if (S_ISBLK(mode))
        return "is a block device";
    if (S_ISDIR(mode))
        return "is a directory";
    return "is not a file";
}

int refuse(const std::string& path, const char* kind, int error, std::string& why)
{
    why = path + " " + kind;
    // Set last, since building the message may change errno.
    errno = error;
    return -1;
}

}  // namespace

int open_to_write(const std::string& path, std::string& why)
{
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting; with one it opens, and is refused below.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // O_NOFOLLOW turns a link into ELOOP; lstat then looks at the link itself, not its target.
        if ((error == ELOOP || error == ENXIO || error == EISDIR) && lstat(path.c_str(), &st) == 0) {
            if (const char* kind = refused_kind(st.st_mode))
                return refuse(path, kind, error, why);
        }
        why = path + ": " + std::strerror(error);
        errno = error;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        why = path + ": " + std::strerror(error);
        errno = error;
        return -1;
    }
    if (const char* kind = refused_kind(st.st_mode)) {
        close(fd);
        return refuse(path, kind, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why);
    }
    // Emptied only now that it is known to be a file of its own.
    const int flags = fcntl(fd, F_GETFL);
    // Character devices are not truncated. Blocking mode comes back because write_all would take
    // EAGAIN for a failure.
    if ((S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved before close, which can overwrite errno.
        const int error = errno;
        close(fd);
        why = path + ": " + std::strerror(error);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace pc
