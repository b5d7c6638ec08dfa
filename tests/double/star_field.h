// A random star field for flights of the program on the test PC: the
// program's 2000 stars uniform in a box ahead of the start position (along
// x from near to far, y and z within +-half_side, in catalogue units),
// times 1000 as the loader keeps them. The same field for the same seed.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "program/3D.h"

namespace pc_double {

inline std::vector<bod> star_field(uint32_t seed, float near, float far, float half_side)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> along(near, far), across(-half_side, half_side);
    std::vector<bod> stars(2000);
    for (bod& s : stars)  // (a braced list: its three draws in this order)
        s = bod{along(random) * 1000.0f, across(random) * 1000.0f, across(random) * 1000.0f};
    return stars;
}

}  // namespace pc_double
