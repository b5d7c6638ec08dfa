// A way home for a user who started talvex where there is no catalogue:
// the program says so in Czech and ends with status 0, and the host then
// tells, in English on standard error, where it looked and where the
// bundled catalogue is.
#pragma once

#include <string>

namespace pc {

// When talvex.dat cannot be opened in the current directory (as the
// program's loader opens it): one line, without its line end, that names
// the file, the directory and why, and the command that flies the bundled
// catalogue. Empty when the file can be opened.
std::string way_home();

// The bundled catalogue's directory: where this executable's installed
// layout puts it, else where the configured prefix put it, else data/ in
// the source tree it was built from (whichever holds a readable
// talvex.dat first); the configured place when none does.
std::string bundled_catalogue_directory(bool& found);

// The current directory's whole path; "" when it has none (it was
// removed) or it is too long.
std::string current_directory();

// A path as the shell takes it, in single quotes unless it needs none;
// control characters (C0, DEL, C1) shown as '?', so that it stays on one
// line and cannot steer a terminal.
std::string shell_word(const std::string& path);

}  // namespace pc
