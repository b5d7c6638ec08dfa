/*
 * Turns a CSV catalogue into stars in two stages: the header fixes the field index of each column
 * once, then every row is read through those indices. The header test and the reader share one
 * header parser, so both match names in the same way. Each row is split, checked for length,
 * converted and range-checked before its star goes to the result. The first bad row ends the
 * reading with a message, while a row without a usable distance is only counted.
 */
#include "hyg_reader.h"

#include <array>
#include <cctype>
#include <limits>

#include "csv_fields.h"
#include "magnitude.h"
#include "numbers.h"
#include "position.h"

namespace {

// Distances from this value on mean "unknown" in HYG.
constexpr double unknown_distance_from = 100000.0;

// The order matters: the four required columns come first, so a loop up to required_columns or
// column_count takes either those or all seven. column_names must keep the same order, as both are
// indexed by these values.
enum Column { ra, dec, dist, mag, x, y, z, column_count };
constexpr std::array<const char*, column_count> column_names = {"ra", "dec", "dist", "mag",
                                                                "x",  "y",   "z"};
constexpr int required_columns = 4;  // ra, dec, dist, mag
// The largest size_t, which no real field index reaches. Adding 1 to it wraps to 0, so an index
// must be known to be present before it is used in arithmetic.
constexpr size_t absent = size_t(-1);

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can be.
    for (char& c : text)
        c = char(std::tolower((unsigned char)c));
    return text;
}

// The field index of every column the converter reads, absent when the
// header does not name it.
bool column_indices(std::string header, std::array<size_t, column_count>& index,
                    size_t& named)
{
    // Left in place, the mark would become part of the first column's name, and a file starting
    // with "ra" would seem to lack that column. The header is taken by value so that it can be cut
    // here.
    if (header.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a UTF-8 byte order mark
        header.erase(0, 3);
    std::vector<std::string> names;
    if (!split_csv_line(header, names))
        return false;
    index.fill(absent);
    named = names.size();
    for (size_t f = 0; f < names.size(); f++) {
        const std::string name = lower(std::string(trimmed(names[f])));
        // The first field with a matching name wins; a later duplicate finds the index already set
        // and is passed over.
        for (int c = 0; c < column_count; c++)
            if (index[c] == absent && name == column_names[c])
                index[c] = f;
    }
    return true;
}

}  // namespace

bool looks_like_csv_header(const std::string& line)
{
    std::array<size_t, column_count> index;
    size_t named;
    // The comma is asked for first, so a line holding just "ra" is no header. index is filled only
    // when column_indices succeeds, and the && keeps it from being read otherwise.
    return line.find(',') != std::string::npos && column_indices(line, index, named) &&
           index[ra] != absent;
}

bool read_hyg_csv(InputLines& input, const std::string& header_line, StarsRead& result,
                  std::string& error)
{
    std::array<size_t, column_count> index;
    size_t named;
    if (!column_indices(header_line, index, named)) {
        error = input.message("not a CSV header line");
        return false;
    }
    // Collects every missing column before failing, so that one message names them all, as in
    // "dist, mag".
    std::string missing;
    for (int c = 0; c < required_columns; c++)
        if (index[c] == absent)
            missing += std::string(missing.empty() ? "" : ", ") + column_names[c];
    if (!missing.empty()) {
        error = input.message("the CSV header does not name the column(s): " + missing);
        return false;
    }
    // The position columns count only as a set: with x and y but no z, all three are ignored and
    // the position is computed.
    const bool has_xyz = index[x] != absent && index[y] != absent && index[z] != absent;
    const int used = has_xyz ? column_count : required_columns;
    // The number of fields a row must have for every column read to exist. With ra, dec, dist and
    // mag at indices 7, 8, 9 and 13 and no x, y, z, it is 14; a row of 14 fields then passes even
    // if the header names 30.
    size_t needed = 0;
    for (int c = 0; c < used; c++)
        if (index[c] + 1 > needed)
            needed = index[c] + 1;

    std::vector<std::string> fields;
    std::string line;
    while (input.next(line)) {
        const long line_number = input.line_number();
        if (is_blank_or_comment(line))
            continue;
        auto fail = [&](const std::string& what) {
            error = input.message(what);
            return false;
        };
        if (!split_csv_line(line, fields))
            return fail("a quoted field is not closed properly");
        if (fields.size() > named)
            return fail(std::to_string(fields.size()) + " fields; the header names " +
                        std::to_string(named));
        if (fields.size() < needed)
            return fail("only " + std::to_string(fields.size()) +
                        " fields; the columns read reach field " + std::to_string(needed));

        std::array<double, column_count> value = {};
        // Converts one column into value and sets the error itself, so callers only pass the false
        // on. The index is within the row because its length was checked against needed.
        auto number = [&](int c) {
            const std::string& text = fields[index[c]];
            if (parse_number(text, value[c]))
                return true;
            error = input.message(std::string("column ") + column_names[c] +
                                  " is not a number: \"" + text + "\"");
            return false;
        };
        // An empty dist is a valid way to say "unknown", so it is noticed before the conversion,
        // which is then skipped for that column.
        const bool no_distance = trimmed(fields[index[dist]]).empty();
        if (!number(ra) || !number(dec) || !number(mag) || (!no_distance && !number(dist)))
            return false;
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused as well. The same form is used for dec.
        if (!(value[ra] >= 0 && value[ra] <= 24))
            return fail("ra out of range (0 to 24 hours): " + fields[index[ra]]);
        if (!(value[dec] >= -90 && value[dec] <= 90))
            return fail("dec out of range (-90 to 90 degrees): " + fields[index[dec]]);
        if (!magnitude_fits(value[mag]))
            return fail("mag out of range: " + fields[index[mag]]);
        if (!no_distance && value[dist] < 0)
            return fail("dist is negative: " + fields[index[dist]]);
        // By now ra, dec and mag have been checked, so a row of unknown distance must still be
        // well formed there; its x, y and z are never looked at.
        if (no_distance || value[dist] >= unknown_distance_from) {
            result.unknown_distance++;
            continue;
        }
        // The position only matters for stars of known distance.
        if (has_xyz && (!number(x) || !number(y) || !number(z)))
            return false;
        Position p;
        if (has_xyz)
            p = Position{value[x], value[y], value[z]};
        else
            p = equatorial_position(value[ra], value[dec], value[dist]);
        // A star at distance 0, such as the Sun, gets an infinite parallax instead of going
        // through the conversion.
        const double parallax = value[dist] > 0 ? distance_to_parallax(value[dist])
                                                : std::numeric_limits<double>::infinity();
        result.take(Star{p.x, p.y, p.z, value[dist], parallax, value[mag], line_number});
    }
    if (input.failed()) {
        error = input.error();
        return false;
    }
    return true;
}
