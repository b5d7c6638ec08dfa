// Writing the output so that it is whole or not there: the text goes to a
// temporary file in the same directory, which takes the output's name only
// once everything is written.
#pragma once

#include <string>

// False with a message in error when the file cannot be written; the output
// is then left as it was, and no temporary file stays behind.
bool write_whole_file(const std::string& name, const std::string& text, std::string& error);
