// What a reader gives the selection: each star of known distance as it is
// read, and how many stars it passed over because their distance is unknown.
#pragma once

#include <functional>

#include "star.h"

struct StarsRead {
    std::function<void(const Star&)> keep;  // given every star of known distance, in file order
    long known = 0;                         // stars given to keep
    long unknown_distance = 0;              // stars without a usable distance

    void take(const Star& star)
    {
        known++;
        keep(star);
    }
};
