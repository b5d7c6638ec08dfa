// What a reader gives the selection, and what it counts as it reads. A
// reader hands its selector each star of known distance that passes the
// quality cut; before it reads the rest of a row it asks the selector whether
// the row's key (distance or magnitude) can still be kept, so rows that
// cannot are passed over once their counted fields are read.
#pragma once

#include "katalog/stars/selection.h"
#include "katalog/stars/star.h"

namespace katalog {

struct ReadCounts {
    long known = 0;             // stars of known distance that passed the quality cut
    long unknown_distance = 0;  // no distance given (or 100000 pc and more in HYG files)
    long poor_parallax = 0;     // Gaia rows: parallax not above 0, or parallax_over_error too low
    long no_magnitude = 0;      // Gaia rows without phot_g_mean_mag

    long rows() const { return known + unknown_distance + poor_parallax + no_magnitude; }
    void add(const ReadCounts& c)
    {
        known += c.known;
        unknown_distance += c.unknown_distance;
        poor_parallax += c.poor_parallax;
        no_magnitude += c.no_magnitude;
    }
};

struct StarsRead {
    Selector& selector;
    int file = 0;                          // the input's place among the inputs, for ties
    double min_parallax_over_error = 0;    // Gaia rows below it are skipped and counted
    ReadCounts counts;
};

}  // namespace katalog
