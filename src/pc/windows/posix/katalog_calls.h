// What the converter asks of POSIX beyond the file I/O (posix_calls.h):
// signals that clean up a half-written file, owners and modes, syncing,
// the processors free to read on. Windows' build puts this header before
// every source of the converter (src/pc/windows/windows.cmake).
//
// On Windows: Ctrl+C and termination still reach the handlers through the
// C library's signal(); there are no signal masks (a handler runs on a
// thread of its own), no owners, no POSIX modes and no symbolic links of
// POSIX's kind; the processors are the ones Windows has, whatever the load.
#pragma once

#include "posix_calls.h"

#include <signal.h>
#include <stdlib.h>

typedef int uid_t;
typedef int gid_t;
typedef unsigned long sigset_t;

#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGSTOP
#define SIGSTOP 19  // the C library's raise() refuses it (EINVAL): no stop on Windows
#endif
#define SA_RESETHAND 0x80000000
#define SA_NODEFER 0x40000000
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2

#define sigemptyset(set) (*(set) = 0, 0)
#define sigaddset(set, s) (*(set) |= 1ul << (s), 0)

static inline int sigprocmask(int how, const sigset_t* set, sigset_t* old)
{
    (void)how;
    (void)set;
    if (old)
        *old = 0;
    return 0;
}

struct sigaction {
    void (*sa_handler)(int);
    sigset_t sa_mask;
    int sa_flags;
};

// Only the signals the C library knows (SIGINT, SIGTERM, ...) have a
// handler; asked of another, the answer is the default, and nothing is set.
static inline int posix_signal_known(int s)
{
    return s == SIGINT || s == SIGTERM || s == SIGABRT || s == SIGFPE || s == SIGILL || s == SIGSEGV;
}

static inline int sigaction(int s, const struct sigaction* action, struct sigaction* old)
{
    if (!posix_signal_known(s)) {
        if (old) {
            old->sa_handler = SIG_DFL;
            old->sa_mask = 0;
            old->sa_flags = 0;
        }
        return 0;
    }
    void (*previous)(int) = signal(s, action ? action->sa_handler : SIG_DFL);
    if (!action)
        signal(s, previous);
    if (old) {
        old->sa_handler = previous;
        old->sa_mask = 0;
        old->sa_flags = 0;
    }
    return previous == SIG_ERR ? -1 : 0;
}

static inline int fchown(int fd, uid_t owner, gid_t group)
{
    (void)fd;
    (void)owner;
    (void)group;
    return 0;
}

static inline int fchmod(int fd, int mode)
{
    (void)fd;
    (void)mode;
    return 0;
}

static inline int fsync(int fd) { return _commit(fd); }

static inline char* realpath(const char* path, char* resolved) { return _fullpath(resolved, path, resolved ? MAX_PATH : 0); }

static inline ssize_t readlink(const char* path, char* buffer, size_t size)
{
    (void)path;
    (void)buffer;
    (void)size;
    errno = EINVAL;
    return -1;
}

typedef struct {
    int count;
} cpu_set_t;
#define CPU_COUNT(set) ((set)->count)

static inline int sched_getaffinity(int pid, size_t size, cpu_set_t* set)
{
    (void)pid;
    (void)size;
    set->count = (int)GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return set->count > 0 ? 0 : -1;
}

static inline int getloadavg(double* loads, int n)
{
    (void)loads;
    (void)n;
    return -1;
}
