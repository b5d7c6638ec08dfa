// The catalogue as the viewer reads it (talvex.dat): a title line "#...",
// one comment line naming the columns, then one record a line, "x y z h",
// every line ending in CR LF.
#pragma once

#include <string>
#include <vector>

#include "katalog/stars/placement.h"
#include "katalog/stars/star.h"

namespace katalog {

// The longest title text: with its "#" the title line stays under 256
// characters, all of which the viewer echoes.
constexpr size_t longest_title = 254;

// How the viewer samples a catalogue: records 9, 17, 25, ... (every 8th
// from the 9th) go into its table of 2000 points, whose last entry it sets
// to the origin once the table is full; so at most 1999 stars show.
constexpr size_t sampling_step = 8;
constexpr size_t most_stars_shown = 1999;

// How many of the stars of a catalogue of this many records, one record a
// star, the viewer shows.
size_t stars_shown(size_t records);

// The largest coordinate written: the viewer holds each coordinate times
// 1000 in a 32-bit float (at most 3.4028e38).
constexpr double largest_coordinate = 3.4e35;

// True when every coordinate of the placed position is one the viewer holds.
bool representable(const Position& placed);

// One record line: x, y, z placed by axes, to 0.001 unit (each coordinate
// off by at most 0.0005 unit), and the magnitude times 100, rounded.
std::string record_line(const Star& star, const Axes& axes);

// What h holds: the V magnitude (KStars, HYG) or Gaia's G.
enum class MagnitudeBand { v, gaia_g, mixed };

// The line that names the columns and says what the coordinates mean, how
// the placement was chosen (note, when not empty) and that records are
// repeated when they are.
std::string column_line(const Placement& placement, bool repeated,
                        MagnitudeBand band = MagnitudeBand::v, const std::string& note = "");

// The whole file; title must be printable ASCII of at most longest_title
// characters. Repeated: the first star's record is written 9 times and each
// other star's 8 times, so that record 9 + 8 n is the (n+1)-th star and the
// viewer's sampling takes every star (at most most_stars_shown of them).
std::string catalogue_text(const std::string& title, const std::vector<Star>& stars,
                           const Placement& placement, bool repeated,
                           MagnitudeBand band = MagnitudeBand::v, const std::string& note = "");

}  // namespace katalog
