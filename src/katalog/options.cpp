/*
 * Turns the command line into an Options in two stages. parse_options first walks the arguments in
 * order: the TAP parser gets the first look, then the flags table is searched, and set_flag checks
 * and stores the value. What depends on several flags together is settled only after the last
 * argument: the placement, the order and count that follow from it, and the choice between files
 * and a TAP service. A failure anywhere ends the parse with false and one message, and options may
 * then be partly filled.
 */
#include "katalog/options.h"

#include <array>
#include <cmath>
#include <string_view>

#include "katalog/stars/flight_placement.h"
#include "katalog/stars/numbers.h"

#ifndef TALVEX_VERSION
#error "TALVEX_VERSION is the project's version (set by CMake)"
#endif

namespace katalog {

namespace {

// A new flag needs a row in flags and a case in set_flag, and must be named in is_placement too if
// it writes to options.placement.
enum class Flag {
    input,
    input_list,
    output,
    max_distance,
    min_parallax,
    max_count,
    order,
    unit,
    frame,
    look_radec,
    look_galactic,
    origin,
    place,
    quality,
    jobs,
    repeat,
    title,
    help,
    version
};

// One row of the table. takes_value makes parse_options fetch a value, from behind "=" or from the
// next argument; a flag without it reaches set_flag with an empty value.
struct FlagName {
    Flag flag;
    const char* short_name;
    const char* long_name;
    bool takes_value;
};

// The size must equal the number of rows: with a larger one the last entries would hold null
// names, which the search in parse_options would read as strings.
constexpr std::array<FlagName, 19> flags = {{
    {Flag::input, "-i", "--input", true},
    {Flag::input_list, "-l", "--input-list", true},
    {Flag::output, "-o", "--output", true},
    {Flag::max_distance, "-d", "--max-distance", true},
    {Flag::min_parallax, "-p", "--min-parallax", true},
    {Flag::max_count, "-n", "--max-count", true},
    {Flag::order, "-r", "--order", true},
    {Flag::unit, "-u", "--unit", true},
    {Flag::frame, "-f", "--frame", true},
    {Flag::look_radec, "-a", "--look-radec", true},
    {Flag::look_galactic, "-g", "--look-galactic", true},
    {Flag::origin, "-O", "--origin", true},
    {Flag::place, "-P", "--place", true},
    {Flag::quality, "-q", "--min-parallax-over-error", true},
    {Flag::jobs, "-j", "--jobs", true},
    {Flag::repeat, "-R", "--repeat", true},
    {Flag::title, "-t", "--title", true},
    {Flag::help, "-h", "--help", false},
    {Flag::version, "-V", "--version", false},
}};

// value is overwritten as soon as the text is a number, so "-3" returns false yet leaves -3
// behind; the callers give up on false.
bool positive_number(const std::string& text, double& value)
{
    return parse_number(text, value) && value > 0;
}

// The shortest and longest catalogue unit taken, in parsecs: beyond them the
// coordinates lose their meaning at 0.001 unit or outgrow any sky.
constexpr double shortest_unit = 0.001;
constexpr double longest_unit = 1e6;

// "A,B": two numbers, each within its range.
bool number_pair(const std::string& text, double& a, double a_low, double a_high, double& b,
                 double b_low, double b_high)
{
    // The first comma splits the text. A second one ends up in the right half, where parse_number
    // refuses it, so "1,2,3" fails, while "5.5, -10" passes because blanks around a number are
    // allowed.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    double first, second;
    if (!parse_number(std::string_view(text).substr(0, comma), first) ||
        !parse_number(std::string_view(text).substr(comma + 1), second))
        return false;
    if (!(first >= a_low && first <= a_high && second >= b_low && second <= b_high))
        return false;
    // Stored only once both numbers have passed, so a and b change together or not at all.
    a = first;
    b = second;
    return true;
}

// The flags that write to options.placement. Giving one makes parse_options switch to Place::sun,
// even when the value equals the default, as with "--unit 1" or "--origin 0".
bool is_placement(Flag flag)
{
    return flag == Flag::unit || flag == Flag::frame || flag == Flag::look_radec ||
           flag == Flag::look_galactic || flag == Flag::origin;
}

// Checks one value and stores it. For most flags a later use replaces the earlier one; inputs and
// input lists add up, and a second look direction is refused. Nothing here compares different
// flags apart from the two look directions, since others may still follow on the command line.
bool set_flag(const FlagName& f, const std::string& value, Options& options, std::string& error)
{
    // The common start of the refusals; each case adds what it would have taken, as in: bad value
    // for --jobs: "0" (a whole number from 1 to 256).
    const std::string bad = "bad value for " + std::string(f.long_name) + ": \"" + value + "\"";
    switch (f.flag) {
    case Flag::input:
    case Flag::input_list:
    case Flag::output:
        // An empty name can come from "--input=" or from an empty argument, such as an unset shell
        // variable in quotes.
        if (value.empty()) {
            error = bad + " (a file name is needed)";
            return false;
        }
        // The last output name wins, while inputs are collected. Names from -i and -l go to
        // separate lists, so the order between the two kinds is not kept.
        if (f.flag == Flag::output)
            options.output = value;
        else
            (f.flag == Flag::input ? options.inputs : options.input_lists).push_back(value);
        return true;
    case Flag::max_distance:
        if (!positive_number(value, options.selection.max_distance)) {
            error = bad + " (parsecs, greater than 0)";
            return false;
        }
        return true;
    case Flag::min_parallax:
        if (!positive_number(value, options.selection.min_parallax)) {
            error = bad + " (milliarcseconds, greater than 0)";
            return false;
        }
        return true;
    case Flag::max_count: {
        long n;
        // parse_digits must come first: n has no value until it succeeds, and the || stops there
        // when it fails. Signs, blanks and more than nine digits are refused by it too.
        if (!parse_digits(value, n) || n < 1 || n > most_records) {
            error = bad + " (a whole number from 1 to " + std::to_string(most_records) + ")";
            return false;
        }
        options.selection.max_count = int(n);
        // Keeps the flight placement from replacing this count with flight_star_count at the end
        // of parse_options.
        options.count_given = true;
        return true;
    }
    case Flag::order:
        if (value == "brightest" || value == "nearest") {
            options.selection.order = value == "nearest" ? Order::nearest : Order::brightest;
            // Recorded even when the order named is the default one, so that "--order brightest"
            // holds in the flight placement, which would otherwise take nearest.
            options.order_given = true;
            return true;
        }
        error = bad + " (brightest or nearest)";
        return false;
    case Flag::unit: {
        double unit;
        // The unit goes through a local variable, so placement.unit keeps its old value when the
        // text is refused.
        if (!parse_number(value, unit) || !(unit >= shortest_unit && unit <= longest_unit)) {
            error = bad + " (parsecs per catalogue unit, 0.001 to 1000000)";
            return false;
        }
        options.placement.unit = unit;
        return true;
    }
    case Flag::frame:
        if (value == "equatorial" || value == "galactic") {
            options.placement.frame = value == "galactic" ? Frame::galactic : Frame::equatorial;
            return true;
        }
        error = bad + " (equatorial or galactic)";
        return false;
    case Flag::look_radec:
    case Flag::look_galactic: {
        const bool radec = f.flag == Flag::look_radec;
        // Both flags fill the same field, so any second direction is refused, be it from the other
        // flag or the same one again.
        if (options.placement.look) {
            error = "give one look direction only (--look-radec or --look-galactic)";
            return false;
        }
        // The direction carries its own frame, apart from placement.frame that --frame sets. The
        // frame also fixes the unit of longitude: hours for equatorial, degrees for galactic. "-a
        // 5.5,-10" is stored as equatorial, 5.5 hours, -10 degrees.
        SkyDirection d{radec ? Frame::equatorial : Frame::galactic, 0, 0};
        if (!number_pair(value, d.longitude, radec ? 0 : -360, radec ? 24 : 360, d.latitude, -90,
                         90)) {
            error = bad + (radec ? " (HOURS,DEGREES: RA 0 to 24 h, Dec -90 to 90)"
                                 : " (DEGREES,DEGREES: l -360 to 360, b -90 to 90)");
            return false;
        }
        options.placement.look = d;
        return true;
    }
    case Flag::origin:
        // The number is written straight into the placement and then tested by its size alone,
        // since a negative origin is as valid as a positive one.
        if (!parse_number(value, options.placement.origin) ||
            !(std::fabs(options.placement.origin) <= 1e9)) {
            error = bad + " (parsecs from the Sun along +x, -1e9 to 1e9)";
            return false;
        }
        return true;
    case Flag::place:
        if (value == "flight" || value == "sun") {
            // Not yet final: a placement flag anywhere on the line can still turn this into sun,
            // or make it an error if flight was asked for.
            options.place = value == "sun" ? Place::sun : Place::flight;
            return true;
        }
        error = bad + " (flight or sun)";
        return false;
    case Flag::quality:
        // Zero is a valid value here, which is why positive_number does not serve.
        if (!parse_number(value, options.min_parallax_over_error) ||
            options.min_parallax_over_error < 0) {
            error = bad + " (a number, 0 or more; 0 takes every positive parallax)";
            return false;
        }
        return true;
    case Flag::jobs: {
        long n;
        // 0 is refused although Options uses it: there it marks that no --jobs was given and the
        // number of free cores decides.
        if (!parse_digits(value, n) || n < 1 || n > 256) {
            error = bad + " (a whole number from 1 to 256)";
            return false;
        }
        options.jobs = int(n);
        return true;
    }
    case Flag::repeat: {
        // The words --repeat takes. The comparison below is of text, not of pointers, because
        // value is a std::string.
        constexpr std::pair<const char*, Repeat> names[] = {
            {"auto", Repeat::automatic}, {"on", Repeat::on}, {"off", Repeat::off}};
        for (const auto& [name, repeat] : names)
            if (value == name) {
                options.repeat = repeat;
                return true;
            }
        error = bad + " (auto, on or off)";
        return false;
    }
    case Flag::title:
        // Any text is taken at this point, even an empty one; the optional keeps an empty title
        // apart from none given.
        options.title = value;
        return true;
    case Flag::help:
        // Help and version only set a mark. Parsing goes on, so a bad option further along still
        // makes the whole line fail.
        options.help = true;
        return true;
    case Flag::version:
        options.version = true;
        return true;
    }
    // Each Flag returns from its case above. The switch has no default label, so that a compiler
    // can warn when a new Flag lacks a case.
    return false;
}

}  // namespace

// Fills options, which should come in with its defaults, as only what the line names and what
// follows from it is set. When this returns false, options is not to be used.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    // Whether the flags occurred at all, which options cannot tell: a value given may equal the
    // default.
    bool placement_given = false, place_given = false;
    for (int a = 1; a < argc; a++) {
        const std::string_view argument = argv[a];
        // Zero means the argument is not a TAP option and goes on to the table; a negative result
        // is a failure whose message is for error; a positive one means it has been dealt with.
        if (const int taken = parse_tap_option(argc, argv, a, options.tap, error)) {
            if (taken < 0)
                return false;
            continue;
        }
        const FlagName* found = nullptr;
        std::string value;
        bool has_value = false;
        for (const FlagName& f : flags) {
            const std::string_view long_name = f.long_name;
            if (argument == f.short_name || argument == long_name) {
                found = &f;
                break;
            }
            // The "=" form works for long names that take a value, so "-n=5" and "--help=x" are
            // unknown options. The character right after the name must be "=": "--input-list=a"
            // begins with "--input" but has "-" there, and so goes on to its own row.
            if (f.takes_value && argument.size() > long_name.size() &&
                argument.substr(0, long_name.size()) == long_name &&
                argument[long_name.size()] == '=') {
                found = &f;
                value = std::string(argument.substr(long_name.size() + 1));
                // Needed besides value, because "--title=" gives an empty value on purpose and
                // must not swallow the next argument.
                has_value = true;
                break;
            }
        }
        if (!found) {
            // The dash only chooses the wording: "-n5" is an unknown option, while a bare
            // "stars.dat" gets the hint about -i.
            error = argument.starts_with("-")
                        ? "unknown option \"" + std::string(argument) + "\""
                        : "unexpected argument \"" + std::string(argument) +
                              "\" (the input file is given with -i)";
            return false;
        }
        if (found->takes_value && !has_value) {
            if (a + 1 >= argc) {
                error = std::string(found->long_name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--origin -5" and "-i -" work.
            // Moving a on keeps the loop from reading the value as an option.
            value = argv[++a];
        }
        if (!set_flag(*found, value, options, error))
            return false;
        if (is_placement(found->flag))
            placement_given = true;
        if (found->flag == Flag::place)
            place_given = true;
    }
    // Checked after the loop, so the order of the flags does not matter. An explicit flight
    // clashes with a placement flag; the flight that is merely the default gives way to sun. The
    // last --place counts, so "--place flight --place sun --unit 2" is accepted.
    if (placement_given) {
        if (place_given && options.place == Place::flight) {
            error = "--place flight chooses the unit, frame, look and origin itself; give "
                    "--place sun with --unit, --frame, --look-radec, --look-galactic or --origin";
            return false;
        }
        options.place = Place::sun;
    }
    // The flight's field is the stars nearest the Sun, as many as the
    // viewer samples from; the plain placement keeps the brightest.
    if (!options.order_given)
        options.selection.order = options.place == Place::flight ? Order::nearest : Order::brightest;
    // options.place must be final before this line and the order above it, since both defaults
    // follow from it. With sun and no --max-count, the count stays as Selection set it.
    if (!options.count_given && options.place == Place::flight)
        options.selection.max_count = flight_star_count;
    const bool files_given = !options.inputs.empty() || !options.input_lists.empty();
    // Help and version lift the need for an input, but the checks below still apply to them.
    if (!options.help && !options.version && !files_given && !options.tap.given()) {
        error = "no input file (-i FILE), nor a TAP service (--gaia, --tap URL)";
        return false;
    }
    if (files_given && options.tap.given()) {
        error = "give input files (-i, -l) or a TAP service (--gaia, --tap), not both";
        return false;
    }
    // Comes last, when the TAP options are complete, and also runs when no service was named.
    if (!check_tap_options(options.tap, error))
        return false;
    return true;
}

// The three pieces are joined at compile time, so TALVEX_VERSION has to be defined as a quoted
// string.
std::string version_text() { return "talvex-katalog " TALVEX_VERSION "\n"; }

// The limits and defaults are typed out in this text rather than taken from the constants. A
// change to shortest_unit, longest_unit, the 256 jobs, default_min_parallax_over_error,
// longest_title or most_stars_shown has to be made here as well.
std::string usage_text()
{
    return "Usage: talvex-katalog -i INPUT [-i INPUT ...] [-o OUTPUT] [options]\n"
           "       talvex-katalog --gaia | --tap URL [--adql QUERY] [-o OUTPUT] [options]\n"
           "\n"
           "Turns star catalogues into a catalogue the talvex viewer flies through.\n"
           "\n"
           "Input, told apart by its content (gzip by its first bytes, whatever its name):\n"
           "  KStars stars.dat  (Debian: kstars-data, /usr/share/kstars/stars.dat; Hipparcos\n"
           "                    and Tycho): fixed columns, parallax in mas, V magnitude\n"
           "  HYG-style CSV     a header naming ra (hours), dec (degrees), dist (parsecs,\n"
           "                    100000 or more: unknown), mag, and optionally x, y, z (parsecs)\n"
           "  Gaia CSV or ECSV  a header naming ra, dec (degrees), parallax (mas: the\n"
           "                    distance is 1000/parallax pc), phot_g_mean_mag, and\n"
           "                    optionally parallax_over_error; ECSV units are checked\n"
           "\n"
           "Output: a title line, a line naming the columns and saying how they were placed,\n"
           "then one star a line, \"x y z h\": the position and the magnitude x 100, CR LF\n"
           "line ends. Only stars of known distance.\n"
           "\n"
           "Options:\n"
           "  -i, --input FILE|DIR     a catalogue to read (- is standard input); may be\n"
           "                           given again (a file given twice is read once); a\n"
           "                           directory gives its *.csv, *.ecsv and *.dat files\n"
           "                           (each maybe .gz) in name order, and refuses a link\n"
           "                           to nothing among them\n"
           "  -l, --input-list FILE    read the inputs named in FILE, one a line\n"
           "  -o, --output FILE        the catalogue to write (default: talvex.dat); a file is\n"
           "                           written whole or not at all, never over an input;\n"
           "                           - is standard output, a device or FIFO is written in\n"
           "                           place\n"
           "  -d, --max-distance PC    only stars at most PC parsecs away\n"
           "  -p, --min-parallax MAS   only stars of parallax at least MAS milliarcseconds\n"
           "                           (within 1000/MAS parsecs)\n"
           "  -q, --min-parallax-over-error Q\n"
           "                           Gaia rows: skip those whose parallax_over_error is\n"
           "                           below Q (default 5: parallaxes good to 20 %, where\n"
           "                           1000/parallax is a fair distance; 0: no cut)\n"
           "  -n, --max-count N        at most N stars (1 to 32767; default 16001, the\n"
           "                           records the viewer samples from, or 32767 with\n"
           "                           --place sun)\n"
           "  -r, --order ORDER        which stars come first and are kept: nearest (to the\n"
           "                           Sun; the default) or brightest (the default with\n"
           "                           --place sun)\n"
           "  -R, --repeat WHEN        auto (default), on or off: write each star's record\n"
           "                           8 times (the first 9 times), so that the viewer, which\n"
           "                           takes records 9, 17, 25, ..., shows every star; auto\n"
           "                           does so when all stars can show (at most 1999)\n"
           "  -t, --title TEXT         the title line's text (printable ASCII, at most 254\n"
           "                           characters; default: what the file holds)\n"
           "  -j, --jobs N             read N files (or pieces of a large file) at once\n"
           "                           (default: the cores free, at most 8); the result is\n"
           "                           the same whatever N\n"
           "  -h, --help               show this help\n"
           "  -V, --version            show the version\n"
           "\n" +
           tap_usage_text() +
           "Where the viewer stands (it starts near the origin looking along +x, +z up):\n"
           "  -P, --place WHERE        flight (the default): the stars placed as the bundled\n"
           "                           catalogue is, in galactic axes, the start at the\n"
           "                           field's edge looking across it, in a unit that fits\n"
           "                           the field to the viewer's depth colours; sun: parsecs\n"
           "                           in equatorial axes with the Sun at the origin, the\n"
           "                           brightest first; any option below starts from sun\n"
           "  -u, --unit PC            parsecs per catalogue unit (0.001 to 1000000, default 1)\n"
           "  -f, --frame FRAME        equatorial (J2000, default) or galactic (IAU): +z leans\n"
           "                           toward that frame's north pole; without a look\n"
           "                           direction +x points to RA 0h or the galactic centre\n"
           "  -a, --look-radec H,D     turn the axes so that +x points to RA H hours, Dec D\n"
           "                           degrees, with +z as near the frame's north pole as can\n"
           "                           be (+y then points east, y = z x x)\n"
           "  -g, --look-galactic L,B  the same toward galactic longitude L, latitude B\n"
           "                           (degrees)\n"
           "  -O, --origin PC          the origin lies PC parsecs from the Sun along +x:\n"
           "                           beyond it when positive, before it (the Sun ahead)\n"
           "                           when negative (default 0: the Sun)\n"
           "\n"
           "Exit status: 0 done, 1 the input or output failed, 2 bad command line, 130\n"
           "interrupted (Ctrl+C; a TAP job is deleted first).\n"
           "\n"
           "Examples:\n"
           "  talvex-katalog -i /usr/share/kstars/stars.dat\n"
           "    (the 16001 nearest stars, placed for the flight: the bundled sky)\n"
           "  talvex-katalog -i gaia-result.csv.gz -o ~/near/talvex.dat\n"
           "  talvex-katalog --gaia -o ~/gaia/talvex.dat\n"
           "    (the 16001 nearest stars of Gaia DR3 with good parallaxes, from the archive)\n"
           "  talvex-katalog -i /usr/share/kstars/stars.dat -p 1 --place sun\n"
           "    (the 32767 brightest within 1000 pc, in parsecs with the Sun at the origin)\n";
}

}  // namespace katalog
