// Telling the input formats apart by their content.
#pragma once

#include <string>

enum class InputFormat { kstars, hyg_csv, unknown };

// Looks at the first line that is neither blank nor a "#" comment: a
// stars.dat data line, or a CSV header naming the column ra.
InputFormat detect_format(const std::string& first_line);

// What a format is called in messages and titles.
const char* format_name(InputFormat format);
