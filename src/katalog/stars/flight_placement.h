// The placement a flight starts well in, chosen from the stars themselves:
// what --place flight (the default) does. It places any field of stars as
// the bundled catalogue is placed:
// - the field: the stars the viewer will show, centred on the Sun when they
//   lie around it (the nearest stars of a catalogue), else on their centre,
//   and its size the distance from that centre within which 95 % of them lie;
// - galactic axes, looking at the galactic centre across a field around the
//   Sun (or at the field's centre from the Sun's side), galactic north up;
// - the start at the field's near edge, looking across it, and a unit that
//   puts the far edge about 11 units ahead, so that the depth colours
//   (blue at 1 unit, then green, cyan, red, ..., light cyan at 11) span the
//   field and none cycles;
// - for a small field, whose stars would mostly lie outside the view from its
//   edge, the start steps back until the first frame shows enough of them,
//   and the unit grows so that the field's near edge stays at most 3 units
//   ahead.
// The first frame is worked out as the viewer draws it (its camera half a
// unit before the origin looking along +x, 500 units to the view plane,
// 320 x 200 pixels, a colour for each unit of depth).
#pragma once

#include <string>
#include <vector>

#include "katalog/stars/placement.h"
#include "katalog/stars/star.h"

namespace katalog {

// The stars the flight takes by default, nearest first: the viewer samples
// records 9, 17, ..., 16001, the 2000 entries of its table.
constexpr int flight_star_count = 16001;

struct FlightPlacement {
    Placement placement;
    double field_radius;   // parsecs: 95 % of the stars shown lie within it of the centre
    double centre;         // parsecs from the Sun along +x: the field's centre
    int stars_in_view;     // the stars the first frame shows
    std::string note;      // what was chosen, in words, for the catalogue's column line
};

// The stars the viewer shows of a catalogue of these stars, in this order.
std::vector<Star> stars_shown_of(const std::vector<Star>& stars, bool repeated);

// The placement for these stars (the ones the viewer shows); they must not be empty.
FlightPlacement choose_flight_placement(const std::vector<Star>& shown);

// How many stars the viewer's first frame shows of these, placed so.
int first_frame_stars(const std::vector<Star>& shown, const Placement& placement);

}  // namespace katalog
