// Cutting one line of a CSV file into its fields: fields are separated by
// commas; a field in double quotes may hold commas, and "" in it stands for
// one quote.
#pragma once

#include <string>
#include <vector>

// False when a quoted field is not closed or text follows its closing quote.
bool split_csv_line(const std::string& line, std::vector<std::string>& fields);
