#include "pc/capture/capture_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstring>

#include "io/write_all.h"

namespace pc {

namespace {

std::string in_directory(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory == ".")
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool all_taken(const char* extension, std::string& why)
{
    why = capture_name(first_capture_number, extension) + " to " + capture_name(last_capture_number, extension) +
          " are all taken";
    return false;
}

using Taken = std::bitset<last_capture_number + 1>;

// The numbers of the names talvexNNNN.EXT in directory, as one reading of
// it finds them (none when it cannot be read).
Taken names_taken(const std::string& directory, const char* extension)
{
    Taken taken;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return taken;
    const size_t extension_length = std::strlen(extension);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strlen(name) != 11 + extension_length || std::strncmp(name, "talvex", 6) != 0 || name[10] != '.' ||
            std::strcmp(name + 11, extension) != 0)
            continue;
        int number = 0;
        bool digits = true;
        for (int i = 6; i < 10; i++) {
            digits = digits && name[i] >= '0' && name[i] <= '9';
            number = number * 10 + (name[i] - '0');
        }
        if (digits && number >= first_capture_number && number <= last_capture_number)
            taken[size_t(number)] = true;
    }
    closedir(dir);
    return taken;
}

}  // namespace

std::string capture_name(int number, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "talvex%04d.%s", number, extension);
    return name;
}

int create_temporary(const std::string& directory, const char* extension, std::string& temporary)
{
    // Unique to this process and call; a name left by an earlier process of
    // the same number is passed over.
    static unsigned serial = 0;
    for (int tries = 0; tries < 100; tries++) {
        char name[64];
        std::snprintf(name, sizeof name, ".talvex-%ld-%u.%s.part", long(getpid()), serial++, extension);
        temporary = in_directory(directory.empty() ? "." : directory, name);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int place_without_replacing(const std::string& temporary, const std::string& path)
{
#ifdef __EMSCRIPTEN__
    // The web page's file system is the program's alone: nobody else can
    // make the name between the look and the rename.
    if (access(path.c_str(), F_OK) == 0)
        return EEXIST;
    return rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
#else
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails the
    // same way when the name is taken.
    if (link(temporary.c_str(), path.c_str()) != 0)
        return errno;
    unlink(temporary.c_str());
    return 0;
#endif
}

int place_temporary(const std::string& temporary, const std::string& path, Existing existing)
{
    if (existing == Existing::keep)
        return place_without_replacing(temporary, path);
    return rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

int write_temporary(const std::string& directory, const char* extension, const std::string& bytes,
                    std::string& temporary)
{
    const int fd = create_temporary(directory, extension, temporary);
    if (fd < 0)
        return errno;
    bool written = write_all(fd, bytes.data(), bytes.size());
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written)
        return 0;
    unlink(temporary.c_str());
    return error;
}

bool claim_next_free(const std::string& temporary, const std::string& directory, const char* extension,
                     int& next, std::string& path, std::string& why)
{
    // The number after the last one made is most often free, and is tried
    // at once. When it is taken the directory is read, once, so that
    // thousands of names taken cost one pass over it rather than a try
    // each; a name made since that reading is still never replaced.
    Taken taken;
    bool read = false;
    for (int n = next < first_capture_number ? first_capture_number : next; n <= last_capture_number; n++) {
        if (taken[size_t(n)])
            continue;
        const std::string name = in_directory(directory, capture_name(n, extension));
        const int error = place_without_replacing(temporary, name);
        if (error == 0) {
            next = n + 1;
            path = name;
            return true;
        }
        if (error != EEXIST) {
            unlink(temporary.c_str());
            why = "cannot write " + name + ": " + std::strerror(error);
            return false;
        }
        if (!read) {
            taken = names_taken(directory, extension);
            read = true;
        }
    }
    unlink(temporary.c_str());
    next = last_capture_number + 1;
    return all_taken(extension, why);
}

bool save_as_next_free(const std::string& directory, const char* extension, const std::string& bytes, int& next,
                       std::string& path, std::string& why)
{
    const auto cannot_write = [&](int error) {
        const int n = next < first_capture_number ? first_capture_number : next;
        why = "cannot write " + in_directory(directory, capture_name(n, extension)) + ": " + std::strerror(error);
        return false;
    };
    if (next > last_capture_number)
        return all_taken(extension, why);
    std::string temporary;
    if (const int error = write_temporary(directory, extension, bytes, temporary))
        return cannot_write(error);
    return claim_next_free(temporary, directory, extension, next, path, why);
}

}  // namespace pc
