// The catalogue's title: the first line of the file, which the viewer shows
// while it loads.
#pragma once

#include <string>

#include "katalog/input/input_format.h"
#include "katalog/stars/selection.h"

namespace katalog {

// What the file holds: how many stars, chosen how, from which input (its
// name, without directories), of which format ("HYG-style CSV"). Of
// several input files the title gives their number.
std::string default_title(const std::string& input_name, size_t input_files,
                          const std::string& format, const Selection& selection, size_t count);

// True when a title the user gave can stand in the file: printable ASCII,
// at most longest_title characters. Otherwise error says why.
bool title_is_valid(const std::string& title, std::string& error);

}  // namespace katalog
