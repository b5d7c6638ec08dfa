#include "pc/native/installed_catalogue.h"

#include <unistd.h>

#include <climits>

#include "pc/paths.h"

// Set by the build (cmake/install.cmake): the data directory the build
// installs to, and the same relative to the viewer's directory.
#ifndef TALVEX_DATA_DIR
#define TALVEX_DATA_DIR "/usr/local/share/talvex"
#endif
#ifndef TALVEX_DATA_FROM_VIEWER
#define TALVEX_DATA_FROM_VIEWER "../share/talvex"
#endif

namespace pc {

namespace {

bool holds_catalogue(const std::string& dir)
{
    return !dir.empty() && access((dir + "/talvex.dat").c_str(), R_OK) == 0;
}

// The running viewer's directory (the link in XScreenSaver's hack
// directory resolved: /proc names the file itself).
std::string viewer_directory()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    return directory_of(path);
}

}  // namespace

std::string installed_catalogue_directory()
{
    const std::string viewer = viewer_directory();
    if (!viewer.empty()) {
        const std::string beside = viewer + "/" + TALVEX_DATA_FROM_VIEWER;
        if (holds_catalogue(beside))
            return beside;
    }
    return holds_catalogue(TALVEX_DATA_DIR) ? TALVEX_DATA_DIR : "";
}

std::string use_installed_catalogue()
{
    if (access("talvex.dat", F_OK) == 0)
        return "";
    const std::string dir = installed_catalogue_directory();
    if (dir.empty() || chdir(dir.c_str()) != 0)
        return "";
    return dir;
}

}  // namespace pc
