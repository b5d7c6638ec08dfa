// CSV star catalogues: a header line names the columns, then one star a line.
// Two layouts are read, told apart by the header:
//
// HYG-style (the HYG database and files like it):
//   ra    right ascension, hours
//   dec   declination, degrees
//   dist  distance, parsecs; empty, nan, inf or 100000 and more: unknown
//   mag   V magnitude
//   x, y, z  (optional) equatorial J2000 position, parsecs
// and when x, y and z are not all named, the position follows from ra, dec
// and dist.
//
// Gaia (a header naming parallax; the Gaia archive's CSV and ECSV results
// and its bulk files):
//   ra, dec              degrees (ICRS)
//   parallax             milliarcseconds: the distance is 1000 / parallax pc;
//                        empty, "null", nan or inf (in any case, as Astropy
//                        writes a float's NaN): unknown
//   parallax_over_error  (optional) the quality cut
//   phot_g_mean_mag      G magnitude; empty, "null", nan or inf: the row is
//                        skipped
// Rows with a parallax not above 0, or with parallax_over_error below the
// threshold, are skipped and counted.
//
// Column names are matched without regard to case; other columns are passed
// over. An ECSV file's header (see ecsv_header.h) must name the same
// columns, and its units, where given, must be the ones above.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "katalog/formats/ecsv_header.h"
#include "katalog/input/input_file.h"
#include "katalog/input/stars_read.h"

namespace katalog {

enum class CsvLayout { hyg, gaia };

// True when the line is a CSV header naming at least the column ra, with
// the layout it stands for: Gaia's when it names a parallax. The delimiter
// is ',' but in an ECSV file that names ' ' (see csv_fields.h).
bool csv_header_layout(std::string_view line, CsvLayout& layout, char delimiter = ',');

// Reads the header (header_line, the line just read from input) and every
// row after it; false with a message naming the file and line at the first
// that does not parse, or when the input cannot be read. ecsv, when given,
// is the file's ECSV header, checked against the CSV header; its delimiter
// separates the fields.
bool read_csv(InputLines& input, std::string_view header_line, const EcsvHeader* ecsv,
              StarsRead& result, std::string& error);

}  // namespace katalog
