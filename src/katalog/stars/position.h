// Where a star stands: right ascension, declination and distance turned into
// equatorial J2000 coordinates.
#pragma once

namespace katalog {

struct Position {
    double x, y, z;  // parsecs: +x toward RA 0h, +y toward RA 6h, +z toward the north pole
};

// x = d cos(dec) cos(ra), y = d cos(dec) sin(ra), z = d sin(dec).
Position equatorial_position(double ra_hours, double dec_degrees, double distance_pc);

// The distance in parsecs of a star with the given parallax in milliarcseconds.
double distance_from_parallax(double parallax_mas);

// The parallax in milliarcseconds of a star at the given distance in parsecs.
double distance_to_parallax(double distance_pc);

}  // namespace katalog
