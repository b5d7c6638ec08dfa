// The catalogues the loader benchmarks and the loader check read: the
// bundled one, and catalogues made up at random in temporary files, removed
// when the process ends.
#pragma once

#include <string>

namespace bench {

struct Catalogue {
    const char* name;  // as the benchmarks are called after it
    std::string path;
    int records;
};

// data/talvex.dat as the program ships it (16001 records).
const Catalogue& bundled();

// A catalogue like the bundled one: a title, a comment, 32767 records of
// coordinates in parsecs with three decimals (-900 .. 900) and a magnitude
// (-150 .. 1200), CR LF line ends.
const Catalogue& random_records();

// Everything the loader must read the same way as before, mixed at random:
// numbers of every form (signs, no digits before or after the point, long
// digit strings, exponents, values beyond the float range, integers past 16
// bits or with a point), tabs and runs of spaces, CR, LF and CR LF line
// ends, comment lines, lines of text that is no number, records over
// several lines and several on one line. Over 64 KiB, so numbers and lines
// cross the input buffer's end.
const Catalogue& mixed_forms();

// The bytes of a catalogue with every line end (CR LF, CR or LF) written as
// `line_end`, in a temporary file.
Catalogue with_line_ends(const Catalogue& from, const char* name, const char* line_end);

}  // namespace bench
