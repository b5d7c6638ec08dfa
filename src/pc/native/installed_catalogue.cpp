/*
 * Moves the whole process to the bundled catalogue, so relative paths must be made absolute first.
 */
#include "pc/native/installed_catalogue.h"

#include <unistd.h>

#include "pc/native/way_home.h"

namespace pc {

std::string use_installed_catalogue()
{
    // Existence is enough: even an unreadable talvex.dat prevents the move.
    if (access("talvex.dat", F_OK) == 0)
        return "";
    bool found = false;
    const std::string dir = bundled_catalogue_directory(found);
    if (!found || chdir(dir.c_str()) != 0)
        return "";
    return dir;
}

}  // namespace pc
