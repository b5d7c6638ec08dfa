// HYG-style CSV catalogues (the HYG database and files like it): a header
// line names the columns, then one star a line. The converter reads
//   ra    right ascension, hours
//   dec   declination, degrees
//   dist  distance, parsecs; empty or 100000 and more: unknown
//   mag   V magnitude
//   x, y, z  (optional) equatorial J2000 position, parsecs
// and when x, y and z are not all named, computes them from ra, dec, dist.
// Column names are matched without regard to case; other columns are passed
// over.
#pragma once

#include <string>

#include "input_file.h"
#include "stars_read.h"

// True when the line is a CSV header naming at least the column ra.
bool looks_like_csv_header(const std::string& line);

// Reads the header (header_line, the line just read from input) and every
// row after it; false with a message naming the file and line at the first
// that does not parse, or when the input cannot be read.
bool read_hyg_csv(InputLines& input, const std::string& header_line, StarsRead& result,
                  std::string& error);
