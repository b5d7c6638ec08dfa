// Telling the input formats apart by their content.
#pragma once

#include "input_file.h"

enum class InputFormat { kstars, hyg_csv, unknown };

// Looks at the first line that is neither blank nor a "#" comment: a
// stars.dat data line, or a CSV header naming the column ra.
InputFormat detect_format(const InputFile& file);

// What a format is called in messages and titles.
const char* format_name(InputFormat format);
