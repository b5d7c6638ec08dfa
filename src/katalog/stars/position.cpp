/*
 * Turns sky angles and a distance into Cartesian parsecs, and parallax into distance or back.
 */
#include "katalog/stars/position.h"

#include <cmath>

namespace katalog {

namespace {
constexpr double pi = 3.14159265358979323846;
// RA 6h becomes pi / 2, the +y axis.
constexpr double radians_per_hour = pi / 12.0;
constexpr double radians_per_degree = pi / 180.0;
}  // namespace

Position equatorial_position(double ra_hours, double dec_degrees, double distance_pc)
{
    const double ra = ra_hours * radians_per_hour;
    const double dec = dec_degrees * radians_per_degree;
    return Position{distance_pc * std::cos(dec) * std::cos(ra),
                    distance_pc * std::cos(dec) * std::sin(ra),
                    distance_pc * std::sin(dec)};
}

// 100 mas gives 10 pc; zero gives infinity, a negative parallax a negative distance.
double distance_from_parallax(double parallax_mas) { return 1000.0 / parallax_mas; }

double distance_to_parallax(double distance_pc) { return 1000.0 / distance_pc; }

}  // namespace katalog
