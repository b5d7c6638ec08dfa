// The few POSIX calls the shared file I/O (src/io) and the converter use
// that MinGW-w64 does not have, given their Windows meaning. Windows'
// build puts this header before every source of those libraries
// (src/pc/windows/windows.cmake), so the sources stay as they are.
//
// Files are opened untranslated: O_CLOEXEC (asked for by every open here)
// stands for O_BINARY | O_NOINHERIT, so no line end is ever rewritten and no
// child inherits a descriptor, as on Linux.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <cstddef>
#else
#include <errno.h>
#include <stddef.h>
#endif
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0  // Windows' files opened by name follow no symbolic link of POSIX's kind
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // no FIFO is opened by name on Windows
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif
#ifndef ELOOP
#define ELOOP 114
#endif
#ifndef F_GETFL
#define F_GETFD 1
#define F_GETFL 3
#define F_SETFL 4
#define F_DUPFD_CLOEXEC 1030
#endif

// The status flags of a descriptor: none to read or change on Windows; a
// copy of it, where asked for (descriptors are not inherited there).
static inline int fcntl(int fd, int command, ...)
{
    if (_get_osfhandle(fd) == -1) {
        errno = EBADF;
        return -1;
    }
    return command == F_DUPFD_CLOEXEC ? _dup(fd) : 0;
}

static inline int lstat(const char* path, struct stat* st) { return stat(path, st); }

// Reads or writes at an offset, leaving the descriptor's own position where
// it was (as pread and pwrite do).
static inline ssize_t posix_at(int fd, void* data, size_t n, off64_t offset, int writing)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    LARGE_INTEGER zero, here;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) {
        errno = ESPIPE;
        return -1;
    }
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = (DWORD)((unsigned long long)offset & 0xFFFFFFFFu);
    at.OffsetHigh = (DWORD)((unsigned long long)offset >> 32);
    DWORD done = 0;
    const DWORD want = n > 0x40000000u ? 0x40000000u : (DWORD)n;
    const BOOL ok = writing ? WriteFile(h, data, want, &done, &at) : ReadFile(h, data, want, &done, &at);
    const DWORD error = ok ? 0 : GetLastError();
    SetFilePointerEx(h, here, NULL, FILE_BEGIN);
    if (!ok && error != ERROR_HANDLE_EOF) {
        errno = error == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return (ssize_t)done;
}

static inline ssize_t pread(int fd, void* data, size_t n, off64_t offset) { return posix_at(fd, data, n, offset, 0); }

static inline ssize_t pwrite(int fd, const void* data, size_t n, off64_t offset)
{
    return posix_at(fd, (void*)data, n, offset, 1);
}

// mkdir with POSIX's mode, which Windows' directories do not have.
#define mkdir(path, mode) _mkdir(path)

// Renames that replace a file at the new name (as POSIX's rename does; the C
// library's fails there) and, with RENAME_NOREPLACE, that never do.
#define AT_FDCWD (-100)
#define RENAME_NOREPLACE 1

static inline int posix_moved(BOOL ok)
{
    if (ok)
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
            : EIO;
    return -1;
}

static inline int posix_rename(const char* from, const char* to)
{
    return posix_moved(MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}
#define rename posix_rename

static inline int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    (void)from_dir;
    (void)to_dir;
    return posix_moved(MoveFileExA(from, to, (flags & RENAME_NOREPLACE) ? 0 : MOVEFILE_REPLACE_EXISTING));
}

static inline int link(const char* from, const char* to) { return posix_moved(CreateHardLinkA(to, from, NULL)); }
