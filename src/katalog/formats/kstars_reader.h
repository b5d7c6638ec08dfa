// The star catalogue KStars ships as stars.dat (Debian: kstars-data,
// /usr/share/kstars/stars.dat), derived from the Hipparcos and Tycho
// catalogues. Lines starting with "#" are comments; data lines have fixed
// columns (counted from 0):
//
//    0-8   RA    HHMMSS.SS    (seconds may be written as 60: the next minute)
//   10     Dec sign
//   11-18  Dec   DDMMSS.S     (likewise)
//   20-37  proper motions     (not used)
//   38-44  parallax, mas      (0: unknown)
//   46-50  V magnitude
//   51-55  B-V, 56-57 spectral type, names after 72 (not used)
#pragma once

#include <string_view>

#include "katalog/input/input_file.h"
#include "katalog/input/stars_read.h"

namespace katalog {

// True when the line has the shape of a stars.dat data line.
bool looks_like_kstars_line(std::string_view line);

// Reads every data line from first_line (the line just read from input) on;
// false with a message naming the file and line at the first line that does
// not parse, or when the input cannot be read.
bool read_kstars(InputLines& input, std::string_view first_line, StarsRead& result,
                 std::string& error);

}  // namespace katalog
