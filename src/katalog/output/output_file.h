// Writing the output. What the name stands for decides how:
// - absent, or a regular file: the text goes to a temporary file in the same
//   directory, which takes the output's name only once everything is written
//   and synced, so the output is whole or not there. A file replaced keeps
//   its mode, and its owner and group where the converter may set them.
// - a symbolic link: followed to its target (through every link), which is
//   then written as above; the link stays a link.
// - "-": standard output, written in place.
// - anything else a file can be opened for writing (a device, a FIFO): it is
//   written in place, errors reported.
// A directory is refused. While a temporary file exists, SIGINT, SIGTERM and
// SIGHUP (unless ignored) remove it before they end the converter.
#pragma once

#include <string>

namespace katalog {

// False with a message in error when the output cannot be written; a file
// replaced through a temporary file is then left as it was, and no
// temporary file stays behind.
bool write_output(const std::string& name, const std::string& text, std::string& error);

// True when the name is "-" or names the file standard output goes to, so
// that nothing else should be printed there.
bool is_standard_output(const std::string& name);

}  // namespace katalog
