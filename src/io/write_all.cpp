#include "io/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

namespace {

// The system's write, as a WriteFunction (its own type differs from one
// system to another).
ssize_t system_write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

// Writes all n bytes by as many calls of write_some(bytes, count, done so
// far) as it takes: a call cut short by a signal is made again, one that
// writes nothing counts as a full disk.
template <class WriteSome>
bool write_fully(const void* data, size_t n, WriteSome write_some)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write_some(p + done, n - done, done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

}  // namespace

bool write_all(int fd, const void* data, size_t n, WriteFunction write_function)
{
    const WriteFunction write_some = write_function ? write_function : system_write;
    return write_fully(data, n, [fd, write_some](const char* p, size_t count, size_t) { return write_some(fd, p, count); });
}

bool write_all_at(int fd, const void* data, size_t n, off_t offset)
{
    return write_fully(data, n, [fd, offset](const char* p, size_t count, size_t done) {
        return pwrite(fd, p, count, offset + off_t(done));
    });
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
    errno = error;
    return -1;
}

// The call that failed with error, its descriptor (if any) closed.
int failed(const std::string& path, int error, std::string& why, int fd = -1)
{
    if (fd >= 0)
        close(fd);
    why = path + ": " + std::strerror(error);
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
        if ((error == ELOOP || error == ENXIO || error == EISDIR) && lstat(path.c_str(), &st) == 0) {
            if (const char* kind = refused_kind(st.st_mode))
                return refuse(path, kind, error, why);
        }
        return failed(path, error, why);
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        return failed(path, errno, why, fd);
    if (const char* kind = refused_kind(st.st_mode)) {
        close(fd);
        return refuse(path, kind, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why);
    }
    // Emptied only now that it is known to be a file of its own.
    const int flags = fcntl(fd, F_GETFL);
    if ((S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failed(path, errno, why, fd);
    return fd;
}

}  // namespace pc
