/*
 * Turns fixed-column star lines into Star records and offers them to the result's selector. A data
 * line must first be long enough and have a readable parallax and magnitude; the selector then
 * judges its distance and key, and the coordinates are parsed just for the stars it wants. The
 * first line that fails a check ends the read with a message holding its line number.
 * looks_like_kstars_line tests the shape of a single line on its own; read_kstars does not call
 * it.
 */
#include "katalog/formats/kstars_reader.h"

#include "katalog/stars/magnitude.h"
#include "katalog/stars/numbers.h"
#include "katalog/stars/position.h"

namespace katalog {

namespace {

// The columns the converter reads, counted from 0: first column and width.
struct Column {
    size_t first, width;
};
constexpr Column ra_hours = {0, 2}, ra_minutes = {2, 2}, ra_seconds = {4, 5};
constexpr Column dec_sign = {10, 1}, dec_degrees = {11, 2}, dec_minutes = {13, 2},
                 dec_seconds = {15, 4};
constexpr Column parallax_column = {38, 7};
constexpr Column magnitude_column = {46, 5};
// 46 + 5 = 51 characters. Both functions below check this length first, since field() and the
// direct indexing rely on every column being there.
constexpr size_t shortest_line = magnitude_column.first + magnitude_column.width;

std::string_view field(std::string_view line, Column c) { return line.substr(c.first, c.width); }

bool digit(char c) { return c >= '0' && c <= '9'; }

// Hours or degrees, minutes and seconds as one value. Seconds up to 60.99 are
// taken: 60 seconds is the next minute, and the sum says so by itself.
bool sexagesimal(std::string_view line, Column whole, Column minutes, Column seconds, long most,
                 double& value)
{
    long w, m;
    double s;
    // A seconds field that starts with a blank is refused here, whatever parse_number makes of it.
    if (!parse_digits(field(line, whole), w) || !parse_digits(field(line, minutes), m) ||
        !parse_number(field(line, seconds), s) || field(line, seconds)[0] == ' ')
        return false;
    // Written as a negated range so that a seconds value that is not a number fails too.
    if (w > most || m > 59 || !(s >= 0 && s < 61))
        return false;
    // For example 123036.00 gives 12 + 30/60 + 36/3600 = 12.51.
    value = w + m / 60.0 + s / 3600.0;
    return true;
}

}  // namespace

bool looks_like_kstars_line(std::string_view line)
{
    if (line.size() < shortest_line)
        return false;
    // The places left out, 6, 9, 10 and 17, hold the points, the blank and the sign, tested below.
    for (const size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14, 15, 16, 18})
        if (!digit(line[i]))
            return false;
    return line[6] == '.' && line[9] == ' ' && (line[10] == '+' || line[10] == '-') &&
           line[17] == '.';
}

bool read_kstars(InputLines& input, std::string_view first_line, StarsRead& result,
                 std::string& error)
{
    Selector& selector = result.selector;
    std::string_view line = first_line;
    // The first pass takes the line already read; input.next runs after each pass, also after a
    // continue.
    for (bool more = true; more; more = input.next(line)) {
        const long number = input.line_number();
        if (is_blank_or_comment(line))
            continue;
        auto fail = [&](const std::string& what) {
            error = input.message(what);
            return false;
        };
        if (line.size() < shortest_line)
            return fail("line too short for stars.dat (" + std::to_string(line.size()) +
                        " characters, the magnitude ends at column " +
                        std::to_string(shortest_line) + ")");

        double parallax, magnitude;
        NumberText read = read_number(field(line, parallax_column), parallax);
        if (read != NumberText::number)
            return fail(std::string("parallax in columns 39-45 ") + number_problem(read) +
                        ": \"" + std::string(field(line, parallax_column)) + "\"");
        read = read_number(field(line, magnitude_column), magnitude);
        if (read != NumberText::number)
            return fail(std::string("magnitude in columns 47-51 ") + number_problem(read) +
                        ": \"" + std::string(field(line, magnitude_column)) + "\"");
        if (!magnitude_fits(magnitude))
            return fail("magnitude in columns 47-51 out of range: \"" +
                        std::string(field(line, magnitude_column)) + "\"");
        // Zero, negative and not-a-number parallaxes all land here, before a distance is computed
        // from them.
        if (!(parallax > 0)) {
            result.counts.unknown_distance++;
            continue;
        }
        result.counts.known++;
        const double distance = distance_from_parallax(parallax);
        // known has been counted by now, so it includes stars the selector turns down.
        if (!selector.within_limits(distance, parallax) ||
            !selector.wants(selector.key_of(distance, magnitude)))
            continue;

        double ra, dec;
        if (!sexagesimal(line, ra_hours, ra_minutes, ra_seconds, 23, ra))
            return fail("right ascension in columns 1-9 is not HHMMSS.SS: \"" +
                        std::string(field(line, {0, 9})) + "\"");
        const char sign = line[dec_sign.first];
        // sexagesimal lets 90 whole degrees through with any minutes, so the sum is tested again:
        // 903000.0 gives 90.5 and is refused, 900000.0 passes.
        if ((sign != '+' && sign != '-') ||
            !sexagesimal(line, dec_degrees, dec_minutes, dec_seconds, 90, dec) || dec > 90.0)
            return fail("declination in columns 11-19 is not +DDMMSS.S: \"" +
                        std::string(field(line, {10, 9})) + "\"");
        // The sign is applied to the whole sum, so -003000.0 becomes -0.5 although its degrees are
        // 00.
        if (sign == '-')
            dec = -dec;
        const Position p = equatorial_position(ra, dec, distance);
        selector.offer(Star{p.x, p.y, p.z, distance, parallax, magnitude, number, result.file});
    }
    // next() returns false at the end and on a failure alike; this tells them apart.
    if (input.failed()) {
        error = input.error();
        return false;
    }
    return true;
}

}  // namespace katalog
