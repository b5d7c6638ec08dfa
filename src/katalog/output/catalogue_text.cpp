/*
 * Builds the whole catalogue in memory as one string. catalogue_text works out the axes once,
 * writes the two heading lines, then has record_line place and format each star and appends that
 * record as often as the viewer's sampling needs. Positions have to pass representable() after
 * placing, before they get here.
 */
#include "katalog/output/catalogue_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "katalog/stars/magnitude.h"
#include "katalog/stars/selection.h"

namespace katalog {

namespace {

constexpr const char* line_end = "\r\n";
constexpr const char* parsec_column_line =
    "# x y z h: x, y, z in parsecs, equatorial J2000 (+x toward RA 0h, +y toward RA 6h, +z "
    "toward the north celestial pole); h = V magnitude x 100";

// The 8, 9, 17 and 25 in this text follow from sampling_step and must change with it.
constexpr const char* repeated_text =
    "; each star written 8 times (the first 9 times), so that the viewer, which takes records 9, "
    "17, 25, ..., shows every star";

// A coordinate to 0.001 unit; a value that rounds to zero is written 0.000,
// without a sign. Coordinates are representable ones: at most 36 digits
// before the point.
void append_coordinate(std::string& text, double value)
{
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.3f", value);
    if (length < 0 || size_t(length) >= sizeof buffer)
        std::abort();  // kept out by representable()
    // -0.0004 prints as "-0.000"; starting one character later drops the sign.
    text += std::strcmp(buffer, "-0.000") == 0 ? buffer + 1 : buffer;
}

}  // namespace

size_t stars_shown(size_t records)
{
    // Records past most_records do not count. 8 records show no star, 9 show (9 - 1) / 8 = 1 and
    // 17 show 2; 16001 would give 2000, which the last line cuts to 1999.
    const size_t counted = std::min(records, size_t(most_records));
    const size_t sampled = counted < sampling_step + 1 ? 0 : (counted - 1) / sampling_step;
    return std::min(sampled, most_stars_shown);
}

bool representable(const Position& p)
{
    // A coordinate that is not a number fails its comparison, so the position is refused.
    return std::fabs(p.x) <= largest_coordinate && std::fabs(p.y) <= largest_coordinate &&
           std::fabs(p.z) <= largest_coordinate;
}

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

std::string column_line(const Placement& placement, bool repeated, MagnitudeBand band,
                        const std::string& note)
{
    // Indexed by int(band), so the names must stay in the order of MagnitudeBand.
    constexpr const char* band_names[] = {"V magnitude", "Gaia G magnitude",
                                          "magnitude (V or Gaia G)"};
    const std::string magnitude = std::string("; h = ") + band_names[int(band)] + " x 100";
    // Catalogues in plain parsecs of V magnitudes keep the line they always had.
    std::string line = is_default(placement) && band == MagnitudeBand::v && note.empty()
                           ? parsec_column_line
                           : "# x y z h: x, y, z in " + placement_description(placement) +
                                 magnitude;
    if (!note.empty())
        line += "; " + note;
    if (repeated)
        line += repeated_text;
    return line;
}

std::string catalogue_text(const std::string& title, const std::vector<Star>& stars,
                           const Placement& placement, bool repeated, MagnitudeBand band,
                           const std::string& note)
{
    const Axes axes = axes_of(placement);
    std::string text =
        "#" + title + line_end + column_line(placement, repeated, band, note) + line_end;
    // 40 bytes a record is only an estimate: 100 repeated stars reserve 32000 bytes more, and
    // longer records just make the string grow.
    text.reserve(text.size() + stars.size() * 40 * (repeated ? sampling_step : 1));
    for (size_t i = 0; i < stars.size(); i++) {
        const std::string record = record_line(stars[i], axes);
        // The extra copy of the first star shifts the rest: it fills records 1 to 9, the second
        // star 10 to 17, so records 9 and 17 fall on different stars.
        const size_t copies = !repeated ? 1 : i == 0 ? sampling_step + 1 : sampling_step;
        for (size_t c = 0; c < copies; c++)
            text += record;
    }
    return text;
}

}  // namespace katalog
