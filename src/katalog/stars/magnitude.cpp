/*
 * Rounds magnitudes to hundredths, -1.46 to -146.
 */
#include "katalog/stars/magnitude.h"

#include <cmath>

namespace katalog {

int magnitude_code(double magnitude) { return int(std::lround(magnitude * 100.0)); }

bool magnitude_fits(double magnitude)
{
    // Kept a double, so huge values and NaN fail without overflowing.
    const double code = std::round(magnitude * 100.0);
    return code >= -32768.0 && code <= 32767.0;
}

}  // namespace katalog
