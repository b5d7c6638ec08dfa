// Where the installed catalogue is, for the screensaver: XScreenSaver runs
// its hacks in its own directory (usually the home directory), where no
// talvex.dat is, and the program opens "talvex.dat" in the current
// directory.
#pragma once

#include <string>

namespace pc {

// The directory of the installed catalogue: the data directory as installed
// beside the running viewer (so a staged or moved prefix is found), else the
// one the build was configured to install to. Empty when neither holds a
// talvex.dat.
std::string installed_catalogue_directory();

// When the current directory has no talvex.dat, changes to the installed
// catalogue's directory. Returns the directory changed to, or empty.
std::string use_installed_catalogue();

}  // namespace pc
