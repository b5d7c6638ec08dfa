// Where the catalogue's axes stand: the frame whose pole is "north", the
// direction +x points, where the origin lies and how long a catalogue unit
// is. The viewer starts looking along +x with +z up, so these decide what it
// sees first.
//
// The look direction: +x points toward the direction given; +z points as
// near the frame's north pole (the celestial or the galactic pole) as is
// possible at right angles to +x, that is toward the pole's projection onto
// the plane across the look; +y completes a right-handed set (y = z cross x),
// so it points east along the frame's equator seen from inside, toward
// longitude + 90 degrees. Looking at (longitude L, latitude B) of the frame:
//   +x = ( cos B cos L,  cos B sin L, sin B)
//   +y = (-sin L,        cos L,       0    )
//   +z = (-sin B cos L, -sin B sin L, cos B)
// which holds at the poles too (there, +z points away from longitude L).
// Without a look direction the frame's own axes stand: equatorial +x toward
// RA 0h, galactic +x toward the galactic centre.
#pragma once

#include <optional>
#include <string>

#include "katalog/stars/position.h"

namespace katalog {

enum class Frame { equatorial, galactic };

// A direction on the sky as the user gave it: RA in hours and Dec in degrees
// (equatorial), or l and b in degrees (galactic).
struct SkyDirection {
    Frame frame;
    double longitude, latitude;
};

struct Placement {
    double unit = 1;                  // parsecs per catalogue unit
    Frame frame = Frame::equatorial;  // whose pole +z leans toward
    std::optional<SkyDirection> look; // where +x points; none: the frame's own +x
    double origin = 0;                // parsecs from the Sun along +x; negative: behind it
};

// True when nothing was asked for: parsecs, equatorial axes, the Sun at the origin.
bool is_default(const Placement& placement);

// The map from equatorial J2000 positions in parsecs to catalogue coordinates.
struct Axes {
    double row[3][3];  // catalogue axis i in equatorial coordinates
    double origin;     // parsecs along the catalogue's +x
    double unit;       // parsecs per unit
};

Axes axes_of(const Placement& placement);

// The position in catalogue units: (row . p - origin along x) / unit.
Position place(const Axes& axes, const Position& equatorial);

// The same position along the galactic axes (IAU 1958, J2000).
Position galactic_of(const Position& equatorial);

// The frame turned into words for the catalogue's column line, e.g.
// "units of 20 pc, galactic (IAU 1958, J2000; +z toward the north galactic
// pole), +x toward l 0 b 0".
std::string placement_description(const Placement& placement);

}  // namespace katalog
