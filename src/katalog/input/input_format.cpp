/*
 * Sorts an input into one of the known formats from a single line, trying the KStars test first
 * and the CSV header test after it, and gives the result its display name and its Gaia check.
 */
#include "katalog/input/input_format.h"

#include "katalog/formats/csv_reader.h"
#include "katalog/formats/kstars_reader.h"

namespace katalog {

InputFormat detect_format(std::string_view line, bool ecsv, char delimiter)
{
    // With ecsv set a stars.dat line is not accepted: it goes on to the header test, and is
    // unknown if that fails too.
    if (!ecsv && looks_like_kstars_line(line))
        return InputFormat::kstars;
    CsvLayout layout;
    if (csv_header_layout(line, layout, delimiter)) {
        const bool gaia = layout == CsvLayout::gaia;
        if (ecsv)
            return gaia ? InputFormat::gaia_ecsv : InputFormat::hyg_ecsv;
        return gaia ? InputFormat::gaia_csv : InputFormat::hyg_csv;
    }
    return InputFormat::unknown;
}

const char* format_name(InputFormat format)
{
    switch (format) {
    case InputFormat::kstars:
        return "KStars: Hipparcos and Tycho";
    case InputFormat::hyg_csv:
        return "HYG-style CSV";
    case InputFormat::gaia_csv:
        return "Gaia CSV";
    case InputFormat::hyg_ecsv:
        return "HYG-style ECSV";
    case InputFormat::gaia_ecsv:
        return "Gaia ECSV";
    case InputFormat::unknown:
        break;
    }
    return "unknown";
}

bool is_gaia(InputFormat format)
{
    return format == InputFormat::gaia_csv || format == InputFormat::gaia_ecsv;
}

}  // namespace katalog
