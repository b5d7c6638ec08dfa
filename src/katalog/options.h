// The converter's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "katalog/stars/placement.h"
#include "katalog/stars/selection.h"
#include "katalog/tap/tap_options.h"

namespace katalog {

// Whether each star's record is repeated so that the viewer's sampling
// shows every star: automatic does it when all selected stars can show.
enum class Repeat { automatic, on, off };

// How the stars are placed: flight (the default) fits the field to the
// viewer as the bundled catalogue is fitted (see flight_placement.h); sun
// is the plain placement, parsecs in equatorial axes with the Sun at the
// origin, brightest first. Any of --unit, --frame, --look-radec,
// --look-galactic and --origin starts from sun.
enum class Place { flight, sun };

// Gaia rows whose parallax_over_error is below this are skipped: at 5 the
// parallax is known to 20 % or better, where 1000 / parallax is still a fair
// distance; poorer parallaxes scatter stars along their lines of sight.
constexpr double default_min_parallax_over_error = 5;

struct Options {
    std::vector<std::string> inputs;       // files and directories, in the order given
    std::vector<std::string> input_lists;  // files that name inputs, one a line
    std::string output = "talvex.dat";
    std::optional<std::string> title;
    Selection selection;
    bool order_given = false, count_given = false;
    Place place = Place::flight;
    Placement placement;
    double min_parallax_over_error = default_min_parallax_over_error;
    int jobs = 0;  // 0: as many as there are cores free
    Repeat repeat = Repeat::automatic;
    TapOptions tap;  // --tap, --gaia and theirs: the input is a TAP query
    bool help = false;
    bool version = false;
};

// False with a message in error when the command line is not understood.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

// What --help prints.
std::string usage_text();

// What --version prints.
std::string version_text();

}  // namespace katalog
