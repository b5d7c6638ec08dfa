/*
 * Works on paths purely as text, without asking the file system.
 */
#include "pc/paths.h"

namespace pc {

std::string directory_of(std::string path)
{
    // Trailing slashes go first, so "a/b/" gives "a", not "a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool names_gif(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".gif") == 0;
}

}  // namespace pc
