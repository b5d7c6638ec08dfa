// Where the installed catalogue is, for the screensaver: XScreenSaver runs
// its hacks in its own directory (usually the home directory), where no
// talvex.dat is, and the program opens "talvex.dat" in the current
// directory.
#pragma once

#include <string>

namespace pc {

// When the current directory has no talvex.dat, changes to the bundled
// catalogue's directory (bundled_catalogue_directory: beside the running
// viewer as installed, so a staged or moved prefix is found, else where the
// build installs it, else the source tree's). Returns the directory changed
// to, or empty.
std::string use_installed_catalogue();

}  // namespace pc
