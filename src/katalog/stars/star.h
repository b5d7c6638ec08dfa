// One star as the converter carries it from a reader through the selection
// to the writer.
#pragma once

namespace katalog {

struct Star {
    double x, y, z;    // parsecs, equatorial J2000: +x RA 0h, +y RA 6h, +z north pole
    double distance;   // parsecs from the Sun
    double parallax;   // milliarcseconds (1000 / distance)
    double magnitude;  // visual (V), or Gaia's G
    long line;         // where the star stands in its input file
    int file = 0;      // which input file, counted from 0 in the order given
};

}  // namespace katalog
