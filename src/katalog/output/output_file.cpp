#include "katalog/output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/write_all.h"

namespace katalog {

namespace {

// The temporary file being written, for the signal handlers.
const char* volatile pending_temporary = nullptr;

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int cleanup_signal_count = 3;

extern "C" void remove_temporary_and_end(int signal_number)
{
    const char* name = pending_temporary;
    if (name)
        ::unlink(name);
    // The handler was reset to the default on entry: raised again, the
    // signal ends the program as it would have without the handler.
    ::raise(signal_number);
}

// While it lives, the temporary file is removed by a signal that would end
// the converter. Signals are held back while the name is registered.
class TemporaryFileGuard {
public:
    TemporaryFileGuard()
    {
        const sigset_t set = signals();
        ::sigprocmask(SIG_BLOCK, &set, &saved_mask_);
    }
    // Registers the name (kept alive by the caller) and lets the signals in.
    void arm(const char* name)
    {
        pending_temporary = name;
        for (int i = 0; i < cleanup_signal_count; i++) {
            struct sigaction old {};
            ::sigaction(cleanup_signals[i], nullptr, &old);
            installed_[i] = old.sa_handler != SIG_IGN;  // nohup and the like stay as they are
            if (!installed_[i])
                continue;
            struct sigaction action {};
            action.sa_handler = remove_temporary_and_end;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(cleanup_signals[i], &action, &previous_[i]);
        }
        unblock();
    }
    ~TemporaryFileGuard()
    {
        block();  // held back again while the handlers go (held already when never armed)
        pending_temporary = nullptr;
        for (int i = 0; i < cleanup_signal_count; i++)
            if (installed_[i])
                ::sigaction(cleanup_signals[i], &previous_[i], nullptr);
        unblock();
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

private:
    static sigset_t signals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : cleanup_signals)
            sigaddset(&set, s);
        return set;
    }
    static void block()
    {
        const sigset_t set = signals();
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
    }
    // Back to the signal mask from before the guard.
    void unblock() { ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr); }

    sigset_t saved_mask_;  // from before the guard
    struct sigaction previous_[cleanup_signal_count] = {};
    bool installed_[cleanup_signal_count] = {};
};

// For the tests of the signal handling: with TALVEX_KATALOG_STOP_BEFORE_SYNC
// set, the converter stops itself (SIGSTOP) once the temporary file is
// written, before it is synced, so that a test can signal it there.
void stop_for_tests()
{
    if (std::getenv("TALVEX_KATALOG_STOP_BEFORE_SYNC"))
        ::raise(SIGSTOP);
}

// The permissions a newly created file gets: 0666 less the umask.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string failure(const std::string& name, int error_number)
{
    return "cannot write " + name + ": " + std::strerror(error_number);
}

// The temporary file's name, for mkstemp: the output's name and ".XXXXXX"
// beside it, or, where that would pass the longest name a directory holds
// (255 bytes), a short name in the same directory.
std::string temporary_pattern(const std::string& path)
{
    constexpr size_t longest_name = 255;
    constexpr const char* suffix = ".XXXXXX";
    const size_t slash = path.find_last_of('/');
    const size_t name_length = slash == std::string::npos ? path.size() : path.size() - slash - 1;
    if (name_length + std::strlen(suffix) <= longest_name)
        return path + suffix;
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return directory + ".talvex-katalog" + suffix;
}

// Through the temporary file; old is the file replaced, or null.
bool replace_file(const std::string& name, const std::string& path, const struct stat* old,
                  const std::string& text, std::string& error)
{
    std::string pattern = temporary_pattern(path);
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    TemporaryFileGuard guard;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = failure(name, errno);
        return false;
    }
    guard.arm(temporary.data());
    bool written = true;
    if (old) {
        // The owner where allowed (root), else at least the group where the
        // user belongs to it; then the mode, which a change of owner may clear.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), old->st_gid);
        written = ::fchmod(fd, old->st_mode & 07777) == 0;
    } else {
        written = ::fchmod(fd, new_file_mode()) == 0;
    }
    written = written && pc::write_all(fd, text);
    if (written)
        stop_for_tests();
    written = written && ::fsync(fd) == 0;
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    const int close_errno = errno;
    if (!written || !closed) {
        ::unlink(temporary.data());
        error = failure(name, written ? close_errno : write_errno);
        return false;
    }
    if (::rename(temporary.data(), path.c_str()) != 0) {
        const int rename_errno = errno;
        ::unlink(temporary.data());
        error = failure(name, rename_errno);
        return false;
    }
    return true;
}

// Straight into what is there: standard output, a device, a FIFO.
bool write_in_place(const std::string& name, int fd, const std::string& text, std::string& error)
{
    if (!pc::write_all(fd, text)) {
        error = failure(name, errno);
        return false;
    }
    // Terminals, pipes and most devices cannot be synced; that is no failure.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP &&
        errno != EBADF) {
        error = failure(name, errno);
        return false;
    }
    return true;
}

// The path a symbolic link leads to at the end of its chain, when that path
// does not exist yet (realpath cannot tell it then).
bool dangling_link_target(const std::string& name, std::string& target, int& error_number)
{
    target = name;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            error_number = errno;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (n < 0) {
            error_number = errno;
            return false;
        }
        const std::string link(buffer, size_t(n));
        const size_t slash = target.find_last_of('/');
        target = link[0] == '/' || slash == std::string::npos ? link
                                                              : target.substr(0, slash + 1) + link;
    }
    error_number = ELOOP;
    return false;
}

}  // namespace

bool write_output(const std::string& name, const std::string& text, std::string& error)
{
    if (name == "-")
        return write_in_place("standard output", STDOUT_FILENO, text, error);

    // stat follows every link, also the kernel's own (/dev/stdout,
    // /proc/self/fd/N), and tells what stands at the end.
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = failure(name, errno);
            return false;
        }
        // Absent, or a link to something absent: the file is made where
        // the chain of links ends.
        std::string path;
        int error_number = 0;
        if (!dangling_link_target(name, path, error_number)) {
            error = failure(name, error_number);
            return false;
        }
        return replace_file(name, path, nullptr, text, error);
    }
    if (S_ISREG(st.st_mode)) {
        // The file itself is replaced, not a link that leads to it.
        std::string path = name;
        struct stat link;
        if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(name.c_str(), nullptr);
            if (!real) {
                error = failure(name, errno);
                return false;
            }
            path = real;
            std::free(real);
        }
        return replace_file(name, path, &st, text, error);
    }
    if (S_ISDIR(st.st_mode)) {
        error = failure(name, EISDIR);
        return false;
    }
    const std::string& path = name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = failure(name, errno);
        return false;
    }
    const bool written = write_in_place(name, fd, text, error);
    if (::close(fd) != 0 && written) {
        error = failure(name, errno);
        return false;
    }
    return written;
}

bool is_standard_output(const std::string& name)
{
    if (name == "-")
        return true;
    struct stat out, named;
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(name.c_str(), &named) == 0 &&
           out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

}  // namespace katalog
