#include "options.h"

#include <array>
#include <cmath>
#include <string_view>

#include "numbers.h"

namespace {

enum class Flag { input, output, max_distance, min_parallax, max_count, title, help };

struct FlagName {
    Flag flag;
    const char* short_name;
    const char* long_name;
    bool takes_value;
};

constexpr std::array<FlagName, 7> flags = {{
    {Flag::input, "-i", "--input", true},
    {Flag::output, "-o", "--output", true},
    {Flag::max_distance, "-d", "--max-distance", true},
    {Flag::min_parallax, "-p", "--min-parallax", true},
    {Flag::max_count, "-n", "--max-count", true},
    {Flag::title, "-t", "--title", true},
    {Flag::help, "-h", "--help", false},
}};

bool positive_number(const std::string& text, double& value)
{
    return parse_number(text, value) && value > 0;
}

bool set_flag(const FlagName& f, const std::string& value, Options& options, std::string& error)
{
    const std::string bad = "bad value for " + std::string(f.long_name) + ": \"" + value + "\"";
    switch (f.flag) {
    case Flag::input:
    case Flag::output:
        if (value.empty()) {
            error = bad + " (a file name is needed)";
            return false;
        }
        (f.flag == Flag::input ? options.input : options.output) = value;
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
        if (!parse_digits(value, n) || n < 1 || n > most_records) {
            error = bad + " (a whole number from 1 to " + std::to_string(most_records) + ")";
            return false;
        }
        options.selection.max_count = int(n);
        return true;
    }
    case Flag::title:
        options.title = value;
        return true;
    case Flag::help:
        options.help = true;
        return true;
    }
    return false;
}

}  // namespace

bool parse_options(int argc, const char* const* argv, Options& options, std::string& error)
{
    for (int a = 1; a < argc; a++) {
        const std::string_view argument = argv[a];
        const FlagName* found = nullptr;
        std::string value;
        bool has_value = false;
        for (const FlagName& f : flags) {
            const std::string_view long_name = f.long_name;
            if (argument == f.short_name || argument == long_name) {
                found = &f;
                break;
            }
            if (f.takes_value && argument.size() > long_name.size() &&
                argument.substr(0, long_name.size()) == long_name &&
                argument[long_name.size()] == '=') {
                found = &f;
                value = std::string(argument.substr(long_name.size() + 1));
                has_value = true;
                break;
            }
        }
        if (!found) {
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
            value = argv[++a];
        }
        if (!set_flag(*found, value, options, error))
            return false;
    }
    if (!options.help && options.input.empty()) {
        error = "no input file (-i FILE)";
        return false;
    }
    return true;
}

std::string usage_text()
{
    return "Usage: talvex-katalog -i INPUT [-o OUTPUT] [options]\n"
           "\n"
           "Turns a star catalogue into a catalogue the talvex viewer flies through.\n"
           "\n"
           "Input, told apart by its content:\n"
           "  KStars stars.dat  (Debian: kstars-data, /usr/share/kstars/stars.dat; Hipparcos\n"
           "                    and Tycho): fixed columns, parallax in mas, V magnitude\n"
           "  HYG-style CSV     a header naming ra (hours), dec (degrees), dist (parsecs,\n"
           "                    100000 or more: unknown), mag, and optionally x, y, z (parsecs)\n"
           "\n"
           "Output: a title line, a line naming the columns, then one star a line,\n"
           "\"x y z h\": equatorial J2000 position in parsecs and V magnitude x 100, CR LF line\n"
           "ends. Only stars of known distance, brightest first.\n"
           "\n"
           "Options:\n"
           "  -i, --input FILE         the catalogue to read\n"
           "  -o, --output FILE        the catalogue to write (default: talvex.dat); written\n"
           "                           whole or not at all\n"
           "  -d, --max-distance PC    only stars at most PC parsecs away\n"
           "  -p, --min-parallax MAS   only stars of parallax at least MAS milliarcseconds\n"
           "                           (within 1000/MAS parsecs)\n"
           "  -n, --max-count N        at most N stars (1 to 32767, default 32767)\n"
           "  -t, --title TEXT         the title line's text (printable ASCII, at most 254\n"
           "                           characters; default: what the file holds)\n"
           "  -h, --help               show this help\n"
           "\n"
           "Exit status: 0 done, 1 the input or output failed, 2 bad command line.\n"
           "\n"
           "Example:\n"
           "  talvex-katalog -i /usr/share/kstars/stars.dat -p 1 -o talvex.dat\n";
}
