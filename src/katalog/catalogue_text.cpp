/*
 * Builds the catalogue as one string: title line, column line, then a line for each star in vector
 * order. One Placement yields both the column line and the axes applied to the positions, so the
 * two must stay paired. Title and stars are taken unchecked, and no stars leaves just the two
 * header lines.
 */
#include "catalogue_text.h"

#include <cstdio>
#include <cstring>

#include "magnitude.h"

namespace {

constexpr const char* line_end = "\r\n";
constexpr const char* parsec_column_line =
    "# x y z h: x, y, z in parsecs, equatorial J2000 (+x toward RA 0h, +y toward RA 6h, +z "
    "toward the north celestial pole); h = V magnitude x 100";

// A coordinate to 0.001 pc; a value that rounds to zero is written 0.000,
// without a sign.
void append_coordinate(std::string& text, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    // Compared after rounding: -0.0004 prints as "-0.000" and loses its sign, while -0.0006 prints
    // as "-0.001" and keeps it.
    text += std::strcmp(buffer, "-0.000") == 0 ? buffer + 1 : buffer;
}

}  // namespace

std::string record_line(const Star& star, const Axes& axes)
{
    const Position p = place(axes, Position{star.x, star.y, star.z});
    std::string line;
    append_coordinate(line, p.x);
    line += ' ';
    append_coordinate(line, p.y);
    line += ' ';
    append_coordinate(line, p.z);
    line += ' ';
    line += std::to_string(magnitude_code(star.magnitude));
    line += line_end;
    return line;
}

std::string column_line(const Placement& placement)
{
    // Catalogues in plain parsecs keep the line they always had.
    if (is_default(placement))
        return parsec_column_line;
    return "# x y z h: x, y, z in " + placement_description(placement) +
           "; h = V magnitude x 100";
}

std::string catalogue_text(const std::string& title, const std::vector<Star>& stars,
                           const Placement& placement)
{
    const Axes axes = axes_of(placement);
    std::string text = "#" + title + line_end + column_line(placement) + line_end;
    // 40 bytes a record is an estimate that spares reallocations, not a limit; longer records just
    // make the string grow.
    text.reserve(text.size() + stars.size() * 40);
    for (const Star& star : stars)
        text += record_line(star, axes);
    return text;
}
