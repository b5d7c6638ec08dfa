// Telling the input formats apart by their content.
#pragma once

#include <string_view>

namespace katalog {

enum class InputFormat { kstars, hyg_csv, gaia_csv, hyg_ecsv, gaia_ecsv, unknown };

// Looks at the first line that is neither blank nor a "#" comment (after an
// ECSV header, the CSV header line): a stars.dat data line, or a CSV header
// naming the column ra (Gaia's when it names parallax), its fields
// separated by the delimiter (an ECSV header may name ' ').
InputFormat detect_format(std::string_view first_line, bool ecsv, char delimiter = ',');

// What a format is called in messages and titles.
const char* format_name(InputFormat format);

// Whether the format's magnitudes are Gaia's G (else V).
bool is_gaia(InputFormat format);

}  // namespace katalog
