/*
 * Finds a readable talvex.dat and words the line that leads a user to it. way_home tries the
 * current directory first; when that fails, bundled_catalogue_directory goes through its
 * candidates in order, shell_word makes the paths fit to paste into a shell, and command_for picks
 * the name to run. Nothing is cached: each call looks at the files, PATH and the executable's link
 * again.
 */
#include "pc/native/way_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/file_reader.h"
#include "pc/config/utf8.h"

// Set by the build (cmake/install.cmake): the bundled catalogue's directory
// relative to the viewer's as installed, and as the configured prefix puts
// it, and data/ in the source tree.
#ifndef TALVEX_VIEWER_TO_DATA
#define TALVEX_VIEWER_TO_DATA "../share/talvex"
#endif
#ifndef TALVEX_INSTALLED_DATA_DIR
#define TALVEX_INSTALLED_DATA_DIR "/usr/local/share/talvex"
#endif
#ifndef TALVEX_SOURCE_DATA_DIR
#define TALVEX_SOURCE_DATA_DIR ""
#endif

namespace pc {

std::string current_directory()
{
    // The buffer doubles while getcwd reports ERANGE. A size of 65536 still passes the test below,
    // so the last one tried is 131072 bytes.
    std::string path(256, '\0');
    while (!getcwd(path.data(), path.size())) {
        if (errno != ERANGE || path.size() > 65536)
            return "";
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

namespace {

std::string this_executable()
{
    char path[PATH_MAX];
    // readlink adds no terminating NUL, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    return path;
}

bool readable_catalogue(const std::string& directory)
{
    FileReader reader;
    return !directory.empty() && reader.open((directory + "/talvex.dat").c_str());
}

// Compares device and inode, so a symbolic link counts as the file it leads to. Both must exist:
// an empty name matches nothing.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "talvex" when that is the executable the shell finds by that name;
// otherwise the executable's whole path.
std::string command_for(const std::string& executable)
{
    const char* path = std::getenv("PATH");
    for (const char* at = path ? path : ""; *at;) {
        const char* colon = std::strchr(at, ':');
        const std::string directory(at, colon ? size_t(colon - at) : std::strlen(at));
        // Relative and empty PATH entries are passed over: the suggested command changes directory
        // first, so they would then mean another place.
        if (!directory.empty() && directory[0] == '/' && same_file(directory + "/talvex", executable))
            return "talvex";
        if (!colon)
            break;
        at = colon + 1;
    }
    return executable.empty() ? "talvex" : shell_word(executable);
}

}  // namespace

std::string shell_word(const std::string& path)
{
    std::string shown;
    bool plain = !path.empty();
    const auto* bytes = reinterpret_cast<const unsigned char*>(path.data());
    for (size_t i = 0; i < path.size(); i++) {
        const unsigned char b = bytes[i];
        char32_t code = b;
        size_t length = 1;
        if (b >= 0x80) {
            length = utf8_decode(bytes + i, path.size() - i, code);
            if (length == 0) {
                length = 1;
                code = b >= 0xA0 ? 0xFFFD : 0x80;  // a stray byte: shown unless it is a C1 control
            }
        }
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
            shown += '?';
            plain = false;
        } else {
            shown.append(path, i, length);
            // strchr would also match a NUL against the list's own terminator, but control
            // characters never reach this branch.
            plain = plain && (std::isalnum(b) || std::strchr("/._-+,:@%=", char(b)));
        }
        // The loop's own step adds the last one: a three-byte character moves i by 2 here.
        i += length - 1;
    }
    if (plain)
        return shown;
    // Within single quotes only the quote itself is special, so it closes, escapes and reopens
    // them: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : shown)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string bundled_catalogue_directory(bool& found)
{
    const std::string executable = this_executable();
    std::string installed_here;
    const size_t slash = executable.rfind('/');
    // The slash is kept: with the default setting, /opt/bin/talvex gives /opt/bin/../share/talvex.
    if (slash != std::string::npos)
        installed_here = executable.substr(0, slash + 1) + TALVEX_VIEWER_TO_DATA;
    found = true;
    // The first readable candidate wins. One left empty, such as installed_here when the
    // executable is unknown, is rejected by readable_catalogue.
    for (const std::string& directory : {installed_here, std::string(TALVEX_INSTALLED_DATA_DIR),
                                         std::string(TALVEX_SOURCE_DATA_DIR)}) {
        if (!readable_catalogue(directory))
            continue;
        char resolved[PATH_MAX];
        // realpath takes the ".." out of the path shown; if it fails, the path is given as built.
        return realpath(directory.c_str(), resolved) ? std::string(resolved) : directory;
    }
    found = false;
    return TALVEX_INSTALLED_DATA_DIR;
}

std::string way_home()
{
    FileReader reader;
    // Cleared so that an open that fails without setting errno gives no stale reason below.
    errno = 0;
    if (reader.open("talvex.dat"))
        return "";
    // Saved at once, since the calls that follow may overwrite errno.
    const int error = errno;
    const std::string here = current_directory();
    std::string line = "talvex: cannot open talvex.dat in " +
                       (here.empty() ? std::string("the current directory") : shell_word(here));
    if (error != 0)
        line += std::string(" (") + std::strerror(error) + ")";
    bool found = false;
    const std::string bundled = bundled_catalogue_directory(found);
    if (!found)
        return line + "; the bundled catalogue would be " + shell_word(bundled + "/talvex.dat") +
               ", which is not there";
    return line + "; to fly the bundled stars: cd " + shell_word(bundled) + " && " + command_for(this_executable());
}

}  // namespace pc
