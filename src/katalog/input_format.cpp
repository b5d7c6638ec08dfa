/*
 * The test for a stars.dat line runs before the CSV header test, and the first to accept the line
 * decides; a line that neither accepts is unknown.
 */
#include "input_format.h"

#include "hyg_reader.h"
#include "kstars_reader.h"

InputFormat detect_format(const std::string& line)
{
    if (looks_like_kstars_line(line))
        return InputFormat::kstars;
    if (looks_like_csv_header(line))
        return InputFormat::hyg_csv;
    return InputFormat::unknown;
}

const char* format_name(InputFormat format)
{
    switch (format) {
    case InputFormat::kstars:
        return "KStars: Hipparcos and Tycho";
    case InputFormat::hyg_csv:
        return "HYG-style CSV";
    case InputFormat::unknown:
        break;
    }
    return "unknown";
}
