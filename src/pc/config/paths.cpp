/*
 * Splits paths as text alone, without asking the file system.
 */
#include "pc/config/paths.h"

namespace pc {

std::string directory_of(std::string path)
{
    // "a/b/" becomes "a/b" and gives "a". A lone "/" is kept and gives "/" again, which lets
    // directory_possible's climb through the parents end.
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
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
}

}  // namespace pc
