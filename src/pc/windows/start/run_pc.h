// The PC put together from Windows' ports and the program run on it, for
// talvex.exe and talvex.scr alike.
#pragma once

#include "pc/config/settings.h"
#include "pc/core/ports.h"

namespace pc {

// Runs the program on a PC of these settings and ports; its status. When
// the program found no catalogue, says where the bundled one is.
int run_program_on(const HostSettings& settings, Console& console, KeySource& keys, Screens& screens);

// The folder of the bundled catalogue, where the installation or the zip
// put it (data\ beside the program, the program's own folder, or the
// installer's record of its folder); empty when none holds talvex.dat.
std::string bundled_catalogue_folder();

}  // namespace pc
