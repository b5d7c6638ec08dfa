/*
 * Turns the TAP words of a command line into a TapOptions, one argument per call, and then checks
 * that they agree. A table gives each flag's spelling and whether it takes a value;
 * parse_tap_option matches argv[a] against it and hands flag and value to set_tap_flag, which
 * checks a value before storing it. Rules that span several options are left to check_tap_options,
 * which has to run after parsing because flags may come in any order. Results are kept in the
 * caller's TapOptions alone, where a later flag overwrites an earlier one that sets the same
 * field.
 */
#include "katalog/tap/tap_options.h"

#include <string_view>

#include "katalog/stars/numbers.h"

namespace katalog {

namespace {

enum class TapFlag { tap, gaia, adql, sync, async, parts };

struct TapFlagName {
    TapFlag flag;
    const char* name;
    bool takes_value;
};

// A new row needs its case in set_tap_flag as well: without one the flag is refused with error
// left unset.
constexpr TapFlagName tap_flags[] = {
    {TapFlag::tap, "--tap", true},     {TapFlag::gaia, "--gaia", false},
    {TapFlag::adql, "--adql", true},   {TapFlag::sync, "--sync", false},
    {TapFlag::async, "--async", false}, {TapFlag::parts, "--parts", true},
};

// Only web addresses: anything else (file:, a bare name) would make the
// HTTP client read or run something else.
bool is_web_address(const std::string& url)
{
    const std::string_view u = url;
    for (const std::string_view scheme : {"http://", "https://"})
        if (u.size() > scheme.size() && u.substr(0, scheme.size()) == scheme)
            return u.find_first_of(" \t\r\n") == std::string_view::npos;
    return false;
}

bool set_tap_flag(TapFlag flag, std::string value, TapOptions& tap, std::string& error)
{
    switch (flag) {
    case TapFlag::tap:
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        if (!is_web_address(value)) {
            error = "bad value for --tap: \"" + value +
                    "\" (a TAP service's address, http:// or https://)";
            return false;
        }
        tap.url = value;
        return true;
    case TapFlag::gaia:
        tap.url = gaia_tap_url;
        return true;
    case TapFlag::adql:
        // An empty adql stands for the default query, so a blank one is refused rather than
        // stored; other text is kept untrimmed and its syntax is not looked at.
        if (value.find_first_not_of(" \t\r\n") == std::string::npos) {
            error = "bad value for --adql: an ADQL query is needed";
            return false;
        }
        tap.adql = value;
        return true;
    case TapFlag::sync:
    case TapFlag::async:
        // Both flags set one field, so the later of the two wins.
        tap.mode = flag == TapFlag::sync ? TapMode::sync : TapMode::async;
        return true;
    case TapFlag::parts: {
        long n;
        // The order of the tests matters: n is uninitialised until parse_digits succeeds. The
        // range also makes the cast to int below lossless.
        if (!parse_digits(value, n) || n < 1 || n > most_tap_parts) {
            error = "bad value for --parts: \"" + value + "\" (a whole number from 1 to " +
                    std::to_string(most_tap_parts) + ")";
            return false;
        }
        tap.parts = int(n);
        return true;
    }
    }
    return false;
}

}  // namespace

int parse_tap_option(int argc, const char* const* argv, int& a, TapOptions& tap,
                     std::string& error)
{
    const std::string_view argument = argv[a];
    for (const TapFlagName& f : tap_flags) {
        const std::string_view name = f.name;
        std::string value;
        if (argument == name) {
            if (f.takes_value) {
                if (a + 1 >= argc) {
                    error = std::string(f.name) + " needs a value";
                    return -1;
                }
                // Moves the caller's a onto the value, so that its loop does not take the value
                // for another option. The next word is taken whatever it is, even one that begins
                // with dashes.
                value = argv[++a];
            }
        } else if (f.takes_value && argument.size() > name.size() &&
                   argument.substr(0, name.size()) == name && argument[name.size()] == '=') {
            // The '=' required right after the name keeps "--tapes" from matching --tap. "--tap="
            // gives an empty value, which the address check refuses.
            value = std::string(argument.substr(name.size() + 1));
        } else {
            // A flag without a value matches as a whole word only: "--gaia=1" matches no row and
            // ends in the 0 below.
            continue;
        }
        return set_tap_flag(f.flag, value, tap, error) ? 1 : -1;
    }
    return 0;
}

bool check_tap_options(const TapOptions& tap, std::string& error)
{
    // --parts 1 equals the default and so passes here even without a service.
    if (!tap.given() && (!tap.adql.empty() || tap.mode != TapMode::automatic || tap.parts > 1)) {
        error = "--adql, --sync, --async and --parts go with --tap URL or --gaia";
        return false;
    }
    if (tap.parts > 1 && !tap.adql.empty()) {
        error = "--parts splits the default query by source_id; a query given with --adql is "
                "sent as it is (split it there)";
        return false;
    }
    if (tap.parts > 1 && tap.mode == TapMode::sync) {
        error = "--parts runs asynchronous jobs; it does not go with --sync";
        return false;
    }
    return true;
}

std::string tap_usage_text()
{
    // The figures 2000 and 16 are plain text here and must be changed together with most_sync_rows
    // and most_tap_parts.
    return "Input from a TAP service (instead of -i):\n"
           "  --gaia                   ask the Gaia archive, as --tap\n"
           "                           " +
           std::string(gaia_tap_url) +
           "\n"
           "  --tap URL                ask the TAP service at URL: its ADQL result, as CSV,\n"
           "                           is read as a Gaia CSV file would be; nothing is\n"
           "                           written when the query fails\n"
           "  --adql QUERY             the query (default: the stars the selection keeps\n"
           "                           from gaiadr3.gaia_source: TOP the count of -n, the\n"
           "                           cut of -q, the limits of -p and -d, else parallax\n"
           "                           > 10 for the nearest; ordered as -r orders)\n"
           "  --sync, --async          one request, or an asynchronous job polled until\n"
           "                           done and then deleted (default: --sync for the\n"
           "                           default query of at most 2000 stars, else --async);\n"
           "                           Ctrl+C deletes the job\n"
           "  --parts K                split the default query into K ranges of source_id\n"
           "                           (1 to 16), run as K jobs at once; the result is the\n"
           "                           same whatever K\n"
           "\n";
}

}  // namespace katalog
