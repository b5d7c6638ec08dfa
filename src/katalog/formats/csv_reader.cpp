/*
 * Turns a star table with a header line into candidates offered one by one to the selector in the
 * result. The header is resolved once into a field position for each column read, which settles
 * the layout, the units and how far a row has to be cut. A row is then cut only as far as its
 * distance, quality and magnitude, counted, and put to the selector; its coordinates are parsed
 * only if the selector wants it. The first faulty value met ends the reading with a message.
 */
#include "katalog/formats/csv_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "katalog/formats/csv_fields.h"
#include "katalog/stars/magnitude.h"
#include "katalog/stars/numbers.h"
#include "katalog/stars/position.h"

namespace katalog {

namespace {

// Distances from this value on mean "unknown" in HYG.
constexpr double unknown_distance_from = 100000.0;

// These values index columns, Header::index and each row's value array alike, so the order here
// and in columns must stay the same, with column_count last as their common size.
enum Column { ra, dec, dist, mag, x, y, z, parallax, parallax_over_error, g_mag, column_count };

struct ColumnName {
    const char* name;
    const char* units;  // the units an ECSV header may give it, separated by '|'
};
// Names are in lower case because read_header lowers the file's names before comparing. An empty
// alternative, as after the bar in "mag|", accepts a unit given as empty text.
constexpr std::array<ColumnName, column_count> columns = {{
    {"ra", nullptr},  // hours in HYG files, degrees in Gaia's: see ra_units
    {"dec", "deg|degree|degrees"},
    {"dist", "pc|parsec|parsecs"},
    {"mag", "mag|"},
    {"x", "pc|parsec|parsecs"},
    {"y", "pc|parsec|parsecs"},
    {"z", "pc|parsec|parsecs"},
    {"parallax", "mas|milliarcsecond|milliarcseconds"},
    {"parallax_over_error", ""},
    {"phot_g_mean_mag", "mag|"},
}};
// Indexed by whether the layout is Gaia's: false picks hours, true picks degrees. required_columns
// is indexed the same way.
constexpr const char* ra_units[] = {"h|hour|hours|hourangle", "deg|degree|degrees"};

// The columns each layout needs: HYG-style, Gaia.
constexpr std::array<Column, 4> required_columns[] = {
    {ra, dec, dist, mag},
    {ra, dec, parallax, g_mag},
};

// The largest size_t, so adding 1 to it would wrap to 0; code that works out a field count from an
// index tests for absent first.
constexpr size_t absent = size_t(-1);

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower((unsigned char)c));
    return out;
}

struct Header {
    std::array<size_t, column_count> index;
    std::vector<std::string> names;  // every column's name, as written (trimmed)
};

// The field index of every column the converter reads, absent when the
// header does not name it.
bool read_header(std::string_view line, Header& header, char delimiter)
{
    // Left in place, the mark would become part of the first column's name, which would then match
    // nothing.
    if (line.substr(0, 3) == "\xEF\xBB\xBF")  // a UTF-8 byte order mark
        line.remove_prefix(3);
    std::vector<std::string_view> names;
    std::string unquoted;
    if (!split_csv_line(line, names, unquoted, delimiter))
        return false;
    header.index.fill(absent);
    header.names.clear();
    for (size_t f = 0; f < names.size(); f++) {
        // Copied into a string, since the views in names may point into the local unquoted, which
        // ends with this function.
        header.names.emplace_back(trimmed(names[f]));
        const std::string name = lower(header.names.back());
        // When a name occurs twice, the first field keeps it, because only an absent entry is
        // filled.
        for (int c = 0; c < column_count; c++)
            if (header.index[c] == absent && name == columns[c].name)
                header.index[c] = f;
    }
    return true;
}

// Compares exactly, case included, with each alternative between bars. With "mag|" and an empty
// unit, "mag" fails first, then start becomes 4, the end of the list, and the empty rest matches.
// The list must not be null, so ra's entry in columns cannot be passed here.
bool unit_is_one_of(const std::string& unit, const char* units)
{
    const std::string_view list = units;
    size_t start = 0;
    for (;;) {
        const size_t bar = list.find('|', start);
        if (list.substr(start, bar == std::string_view::npos ? bar : bar - start) == unit)
            return true;
        if (bar == std::string_view::npos)
            return false;
        start = bar + 1;
    }
}

// The ECSV header names the CSV header's columns, in the same order, with
// the units the converter takes for the columns it reads.
bool check_ecsv(const EcsvHeader& ecsv, const Header& header, CsvLayout layout,
                std::string& what)
{
    // Equal counts come first because the loops below use the CSV header's field positions to
    // index ecsv.columns.
    if (ecsv.columns.size() != header.names.size()) {
        what = "the ECSV header lists " + std::to_string(ecsv.columns.size()) +
               " columns; the CSV header names " + std::to_string(header.names.size());
        return false;
    }
    for (size_t f = 0; f < header.names.size(); f++)
        if (ecsv.columns[f].name != header.names[f]) {
            what = "column " + std::to_string(f + 1) + " is \"" + header.names[f] +
                   "\" in the CSV header but \"" + ecsv.columns[f].name + "\" in the ECSV header";
            return false;
        }
    for (int c = 0; c < column_count; c++) {
        if (header.index[c] == absent)
            continue;
        const EcsvColumn& column = ecsv.columns[header.index[c]];
        // A column without a unit is accepted as being in the expected one; a unit present but
        // empty is still checked.
        if (!column.unit)
            continue;
        const char* units = c == ra ? ra_units[layout == CsvLayout::gaia] : columns[c].units;
        if (!unit_is_one_of(*column.unit, units)) {
            // The message names the first alternative only, so "pc|parsec|parsecs" is reported as
            // pc.
            std::string taken = std::string(units).substr(0, std::string(units).find('|'));
            what = "column " + column.name + " has the unit \"" + *column.unit +
                   "\"; the converter reads it in " + (taken.empty() ? "no unit" : taken);
            return false;
        }
    }
    return true;
}

// Gaia's layout when the header names a parallax, else the HYG-style one.
CsvLayout layout_of(const Header& header)
{
    return header.index[parallax] != absent ? CsvLayout::gaia : CsvLayout::hyg;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool null_word(std::string_view t) { return t == "null" || t == "NULL"; }

// A value not known: empty, null (as the Gaia archive writes it) or not a
// finite number (nan, inf, as Astropy writes a float's NaN), in any case.
bool missing_value(std::string_view field)
{
    // Returning false here does not mean the text parses: "12abc" leaves by this path too, and
    // read_number judges it later. "-.5" is also caught here, while "-inf" goes on to the word
    // test.
    if (!field.empty() && (is_digit(field[0]) || (field[0] == '-' && field.size() > 1 &&
                                                  (is_digit(field[1]) || field[1] == '.'))))
        return false;  // the common case: a number
    std::string_view t = trimmed(field);
    if (t.empty() || null_word(t))
        return true;
    if (t[0] == '+' || t[0] == '-')
        t.remove_prefix(1);
    const std::string word = lower(t);
    return word == "nan" || word == "inf" || word == "infinity";
}

}  // namespace

// Layout is set only on success. A line without the delimiter is refused, so a lone "ra" does not
// count as a header.
bool csv_header_layout(std::string_view line, CsvLayout& layout, char delimiter)
{
    Header header;
    if (line.find(delimiter) == std::string_view::npos || !read_header(line, header, delimiter) ||
        header.index[ra] == absent)
        return false;
    layout = layout_of(header);
    return true;
}

// Counts and stars go into result as rows are read, so after a false return it still holds what
// the earlier rows added.
bool read_csv(InputLines& input, std::string_view header_line, const EcsvHeader* ecsv,
              StarsRead& result, std::string& error)
{
    Header header;
    const char delimiter = ecsv ? ecsv->delimiter : ',';
    if (!read_header(header_line, header, delimiter)) {
        error = input.message("not a CSV header line");
        return false;
    }
    const auto& index = header.index;
    const CsvLayout layout = layout_of(header);
    const bool gaia = layout == CsvLayout::gaia;
    // Gathers all the missing columns, so that one message names them together, as in "dec, mag".
    std::string missing;
    for (const Column c : required_columns[gaia])
        if (index[c] == absent)
            missing += std::string(missing.empty() ? "" : ", ") + columns[c].name;
    if (!missing.empty()) {
        error = input.message(std::string("the ") + (gaia ? "Gaia " : "") +
                              "CSV header does not name the column(s): " + missing);
        return false;
    }
    std::string what;
    if (ecsv && !check_ecsv(*ecsv, header, layout, what)) {
        error = input.message(what);
        return false;
    }
    const bool has_xyz = !gaia && index[x] != absent && index[y] != absent && index[z] != absent;
    const bool has_quality = gaia && index[parallax_over_error] != absent;
    // The fewest fields a complete row may have. For the header id,ra,dec,dist,mag,name, mag has
    // index 4 and needed is 5: a row may leave out name, but one of 4 fields or of 7 is refused.
    size_t needed = 0;
    for (int c = 0; c < column_count; c++) {
        const bool used = (c == x || c == y || c == z) ? has_xyz
                          : c == parallax_over_error   ? has_quality
                                                       : true;
        if (used && index[c] != absent && index[c] + 1 > needed)
            needed = index[c] + 1;
    }
    const size_t named = header.names.size();
    // The fields every row is read for: its distance, its quality, and for
    // the brightest first its magnitude.
    const Column magnitude_column = gaia ? g_mag : mag;
    const Column distance_column = gaia ? parallax : dist;
    // In the same example dist and mag give 5, so name is not cut at first. The magnitude is
    // included in either order, since Gaia rows are tested for a missing one before selection.
    size_t counted_fields = 0;
    for (const Column c : {distance_column, magnitude_column, parallax_over_error}) {
        const bool counted = c != parallax_over_error || has_quality;
        if (counted && index[c] != absent)
            counted_fields = std::max(counted_fields, index[c] + 1);
    }
    const double longest_ra = gaia ? 360 : 24;
    Selector& selector = result.selector;

    std::vector<std::string_view> fields;
    std::string unquoted;
    std::string_view line;
    while (input.next(line)) {
        const long line_number = input.line_number();
        if (is_blank_or_comment(line))
            continue;
        auto fail = [&](const std::string& what) {
            error = input.message(what);
            return false;
        };
        // First only as far as the fields every row is counted by; the whole
        // row only when the selection takes it.
        bool whole;
        if (!split_csv_line(line, fields, unquoted, counted_fields, whole, delimiter))
            return fail("a quoted field is not closed properly");
        // Only meaningful once the row is cut whole; after a partial cut fields holds just
        // counted_fields entries. Since needed is at least counted_fields, the early columns can
        // be indexed either way.
        auto check_count = [&] {
            if (fields.size() > named)
                return fail(std::to_string(fields.size()) + " fields; the header names " +
                            std::to_string(named));
            if (fields.size() < needed)
                return fail("only " + std::to_string(fields.size()) +
                            " fields; the columns read reach field " + std::to_string(needed));
            return true;
        };
        if (whole && !check_count())
            return false;

        // Zeroed for each row. In nearest-first order the magnitude is still 0 when key_of
        // receives it, as it is read only for rows the selector wants.
        std::array<double, column_count> value = {};
        // Needs a column the header names and whose field is already cut. It sets error itself, so
        // callers just return false.
        auto number = [&](Column c) {
            const std::string_view text = fields[index[c]];
            const NumberText read = read_number(text, value[c]);
            if (read == NumberText::number)
                return true;
            error = input.message(std::string("column ") + columns[c].name + " " +
                                  number_problem(read) + ": \"" + std::string(text) + "\"");
            return false;
        };

        // The fields every row is counted by: its distance (and its quality).
        const std::string_view distance_text = fields[index[distance_column]];
        // The word null counts as unknown only in Gaia's layout; in a HYG-style file it goes on to
        // number() like other text.
        if (missing_value(distance_text) && (gaia || !null_word(trimmed(distance_text)))) {
            result.counts.unknown_distance++;
            continue;
        }
        if (!number(distance_column))
            return false;
        double distance, parallax_mas;
        if (gaia) {
            parallax_mas = value[parallax];
            // Infinity passes the cut below, for when there is no quality column or no threshold
            // above 0. A missing quality becomes minus infinity instead and fails it.
            double quality = std::numeric_limits<double>::infinity();
            if (has_quality && result.min_parallax_over_error > 0) {
                if (missing_value(fields[index[parallax_over_error]]))
                    quality = -std::numeric_limits<double>::infinity();
                else if (!number(parallax_over_error))
                    return false;
                else
                    quality = value[parallax_over_error];
            }
            // The comparisons are negated so that a NaN would be turned away too. With a threshold
            // of 10, a parallax of 5 with quality 8 is counted as poor.
            if (!(parallax_mas > 0) || !(quality >= result.min_parallax_over_error)) {
                result.counts.poor_parallax++;
                continue;
            }
            if (missing_value(fields[index[g_mag]])) {
                result.counts.no_magnitude++;
                continue;
            }
            distance = distance_from_parallax(parallax_mas);
        } else {
            distance = value[dist];
            if (distance < 0)
                return fail("dist is negative: " + std::string(fields[index[dist]]));
            if (distance >= unknown_distance_from) {
                result.counts.unknown_distance++;
                continue;
            }
            // A distance of 0 gets an infinite parallax directly, as the conversion would divide
            // by zero.
            parallax_mas = distance > 0 ? distance_to_parallax(distance)
                                        : std::numeric_limits<double>::infinity();
        }
        // Counted before the limits are applied, so known includes stars that they or the selector
        // then leave out.
        result.counts.known++;
        if (!selector.within_limits(distance, parallax_mas))
            continue;
        // Brightest first: the key is the magnitude, read now; nearest
        // first: the distance, known already.
        const bool by_magnitude = selector.order() == Order::brightest;
        if (by_magnitude && !number(magnitude_column))
            return false;
        if (!selector.wants(selector.key_of(distance, value[magnitude_column])))
            continue;

        // The rest of a row the selection takes.
        if (!whole) {
            // Cuts again from the start of the line, replacing fields and unquoted; distance_text
            // must not be used after this. Numbers already parsed stay in value.
            if (!split_csv_line(line, fields, unquoted, delimiter))
                return fail("a quoted field is not closed properly");
            if (!check_count())
                return false;
        }
        // The magnitude is parsed here only if the ordering did not need it above.
        if ((!by_magnitude && !number(magnitude_column)) || !number(ra) || !number(dec))
            return false;
        if (!(value[ra] >= 0 && value[ra] <= longest_ra))
            return fail("ra out of range (0 to " + std::string(gaia ? "360 degrees" : "24 hours") +
                        "): " + std::string(fields[index[ra]]));
        if (!(value[dec] >= -90 && value[dec] <= 90))
            return fail("dec out of range (-90 to 90 degrees): " + std::string(fields[index[dec]]));
        if (!magnitude_fits(value[magnitude_column]))
            return fail(std::string(gaia ? "phot_g_mean_mag" : "mag") +
                        " out of range: " + std::string(fields[index[magnitude_column]]));
        if (has_xyz && (!number(x) || !number(y) || !number(z)))
            return false;
        // 15 degrees make one hour, so 180 degrees become 12 hours, the unit equatorial_position
        // is given in both layouts.
        const double ra_hours = gaia ? value[ra] / 15.0 : value[ra];
        // Given coordinates take precedence over computed ones, but the star's distance still
        // comes from dist.
        const Position p = has_xyz ? Position{value[x], value[y], value[z]}
                                   : equatorial_position(ra_hours, value[dec], distance);
        selector.offer(Star{p.x, p.y, p.z, distance, parallax_mas, value[magnitude_column],
                            line_number, result.file});
    }
    // The loop ends both at the end of the input and when reading fails; this tells the two apart.
    if (input.failed()) {
        error = input.error();
        return false;
    }
    return true;
}

}  // namespace katalog
