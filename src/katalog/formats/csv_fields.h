// Cutting one line of a CSV file into its fields: fields are separated by
// commas; a field in double quotes may hold commas, and "" in it stands for
// one quote. ECSV files may be separated by spaces instead (ECSV's default,
// as Astropy writes them): then a run of spaces separates two fields, spaces
// at either end of the line separate nothing, and an empty field is
// written "".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace katalog {

// The fields as views: into the line, or, for a quoted field holding "",
// into unquoted (which the fields then depend on too). At most limit
// fields are cut; whole is then false when more follow. False when a quoted
// field is not closed or text follows its closing quote.
// delimiter is ',' or ' '.
bool split_csv_line(std::string_view line, std::vector<std::string_view>& fields,
                    std::string& unquoted, size_t limit, bool& whole, char delimiter = ',');

// Every field of the line.
inline bool split_csv_line(std::string_view line, std::vector<std::string_view>& fields,
                           std::string& unquoted, char delimiter = ',')
{
    bool whole;
    return split_csv_line(line, fields, unquoted, size_t(-1), whole, delimiter);
}

}  // namespace katalog
