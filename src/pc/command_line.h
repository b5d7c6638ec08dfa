// The command line: the program reads none; the host answers --help and
// --version on its own and passes every other command line over.
#pragma once

#include <cstdio>

namespace pc {

// When the command line is exactly "--help" or "--version", writes the
// answer to out and returns true; otherwise returns false.
bool answer_command_line(int argc, char* const* argv, std::FILE* out);

}  // namespace pc
