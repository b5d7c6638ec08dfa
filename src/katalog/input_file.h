// An input catalogue read whole and cut into lines.
#pragma once

#include <string>
#include <vector>

struct InputFile {
    std::string name;                // as the user gave it, for messages
    std::vector<std::string> lines;  // without their line ends (LF or CR LF)
};

// Reads the file; false with a message in error when it cannot be read.
bool read_input_file(const std::string& name, InputFile& file, std::string& error);

// "name:line: what", the form of every message about a line of the input.
std::string line_message(const InputFile& file, long line_number, const std::string& what);

// The index of the first line that is neither blank nor a "#" comment, or
// lines.size() when there is none.
size_t first_content_line(const InputFile& file);

// True when the line is blank or a "#" comment.
bool is_blank_or_comment(const std::string& line);
