// What a reader gives the selection: the stars of known distance, and how
// many stars it passed over because their distance is unknown.
#pragma once

#include <vector>

#include "star.h"

struct StarsRead {
    std::vector<Star> stars;    // in file order
    long unknown_distance = 0;  // stars without a usable distance
};
