// The header of an ECSV file (Astropy's "Enhanced Character Separated
// Values", which the Gaia archive writes): comment lines before the CSV
// header line, holding YAML:
//
//   # %ECSV 1.0
//   # ---
//   # delimiter: ','
//   # datatype:
//   # - {name: ra, unit: deg, datatype: float64}
//   # - name: parallax
//   #   unit: mas
//   #   datatype: float64
//   # meta: ...
//
// The converter reads the part of it that says how to read the table: the
// delimiter and each column's name and unit, in flow ({...}) or block form
// ("- name: ra" or "-" alone, then "  unit: deg" on lines of their own).
// Everything else (datatypes, descriptions, meta) is passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace katalog {

struct EcsvColumn {
    std::string name;
    std::optional<std::string> unit;
};

struct EcsvHeader {
    std::string version;       // from "%ECSV 1.0"
    char delimiter = ' ';      // ECSV's default, when the header names none
    std::vector<EcsvColumn> columns;
};

// The longest header read, in lines and in bytes (without line ends): Gaia's
// 152 columns with their descriptions take about 1500 lines, far under a
// megabyte. A
// header is held whole while it is read, so these bound the memory it takes.
constexpr size_t ecsv_header_most_lines = 100000;
constexpr size_t ecsv_header_most_bytes = size_t(8) << 20;

// The message for a header of so many lines and bytes when it is longer
// than either limit, else "".
std::string ecsv_header_too_long(size_t lines, size_t bytes);

// True when the line starts an ECSV header ("# %ECSV ...").
bool is_ecsv_start(std::string_view line);

// Reads the header from its comment lines, each as written with its "#".
// False with what is wrong and the line (counted from 0) where.
bool read_ecsv_header(const std::vector<std::string>& lines, EcsvHeader& header,
                      std::string& error, size_t& error_line);

// The header written out again as comment lines (used by the tests and the
// fuzz target: what it writes reads back the same).
std::vector<std::string> ecsv_header_lines(const EcsvHeader& header);

}  // namespace katalog
