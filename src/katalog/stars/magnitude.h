// The fourth number of a record: the V magnitude in hundredths.
#pragma once

namespace katalog {

// round(magnitude x 100); negative magnitudes give negative codes.
int magnitude_code(double magnitude);

// True when the code fits the 16 bits the viewer reads it into.
bool magnitude_fits(double magnitude);

}  // namespace katalog
