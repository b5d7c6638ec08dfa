#include "katalog/stars/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "katalog/stars/numbers.h"

namespace katalog {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double radians_per_degree = pi / 180.0;
constexpr double degrees_per_hour = 15.0;

// Equatorial J2000 (ICRS) to galactic coordinates: the IAU 1958 galactic
// axes given in the J2000 equatorial frame, as published in The Hipparcos
// and Tycho Catalogues (ESA SP-1200, 1997), Vol. 1, Section 1.5.3, eq.
// 1.5.11. Row 1 is the direction of the galactic centre (l 0, b 0), row 2 of
// l 90, b 0, row 3 of the north galactic pole (RA 192.85948, Dec +27.12825).
constexpr double equatorial_to_galactic[3][3] = {
    {-0.0548755604, -0.8734370902, -0.4838350155},
    {+0.4941094279, -0.4448296300, +0.7469822445},
    {-0.8676661490, -0.1980763734, +0.4559837762},
};

struct Vector {
    double x, y, z;
};

Vector unit_vector(double longitude_deg, double latitude_deg)
{
    const double l = longitude_deg * radians_per_degree, b = latitude_deg * radians_per_degree;
    return {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
}

// m v, or its transpose times v.
Vector times(const double (&m)[3][3], const Vector& v, bool transposed)
{
    auto at = [&](int i, int j) { return transposed ? m[j][i] : m[i][j]; };
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// The look direction as longitude and latitude of the frame, in degrees.
void look_angles(const Placement& p, double& longitude, double& latitude)
{
    longitude = latitude = 0;
    if (!p.look)
        return;
    const SkyDirection& d = *p.look;
    const double given_longitude =
        d.frame == Frame::equatorial ? d.longitude * degrees_per_hour : d.longitude;
    if (d.frame == p.frame) {
        // Taken as given, so that a look at a pole keeps its longitude.
        longitude = given_longitude;
        latitude = d.latitude;
        return;
    }
    // From the other frame; no pole of one frame is a pole of the other.
    const Vector v = times(equatorial_to_galactic, unit_vector(given_longitude, d.latitude),
                           d.frame == Frame::galactic);
    longitude = std::atan2(v.y, v.x) / radians_per_degree;
    latitude = std::asin(std::clamp(v.z, -1.0, 1.0)) / radians_per_degree;
}

}  // namespace

bool is_default(const Placement& p)
{
    return p.unit == 1 && p.frame == Frame::equatorial && !p.look && p.origin == 0;
}

Axes axes_of(const Placement& p)
{
    double longitude, latitude;
    look_angles(p, longitude, latitude);
    const double l = longitude * radians_per_degree, b = latitude * radians_per_degree;
    // The catalogue's axes in the frame's coordinates (see placement.h).
    const Vector in_frame[3] = {
        {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)},
        {-std::sin(l), std::cos(l), 0.0},
        {-std::sin(b) * std::cos(l), -std::sin(b) * std::sin(l), std::cos(b)},
    };
    Axes axes{};
    for (int i = 0; i < 3; i++) {
        // Row i of (frame to catalogue) x (equatorial to frame).
        const Vector r = p.frame == Frame::galactic
                             ? times(equatorial_to_galactic, in_frame[i], true)
                             : in_frame[i];
        axes.row[i][0] = r.x;
        axes.row[i][1] = r.y;
        axes.row[i][2] = r.z;
    }
    axes.origin = p.origin;
    axes.unit = p.unit;
    return axes;
}

Position place(const Axes& a, const Position& q)
{
    auto dot = [&](int i) { return a.row[i][0] * q.x + a.row[i][1] * q.y + a.row[i][2] * q.z; };
    return Position{(dot(0) - a.origin) / a.unit, dot(1) / a.unit, dot(2) / a.unit};
}

Position galactic_of(const Position& q)
{
    const Vector g = times(equatorial_to_galactic, Vector{q.x, q.y, q.z}, false);
    return Position{g.x, g.y, g.z};
}

std::string placement_description(const Placement& p)
{
    const bool galactic = p.frame == Frame::galactic;
    std::string text = p.unit == 1 ? "parsecs" : "units of " + number_text(p.unit) + " pc";
    text += galactic ? ", galactic (IAU 1958 axes, J2000; +z toward the north galactic pole)"
                     : ", equatorial J2000 (+z toward the north celestial pole)";
    if (!p.look)
        text += galactic ? ", +x toward the galactic centre (l 0, b 0), +y toward l 90"
                         : ", +x toward RA 0h, +y toward RA 6h";
    else if (p.look->frame == Frame::equatorial)
        text += ", +x toward RA " + number_text(p.look->longitude) + "h Dec " +
                number_text(p.look->latitude) + ", +z as near the pole as can be";
    else
        text += ", +x toward l " + number_text(p.look->longitude) + " b " +
                number_text(p.look->latitude) + ", +z as near the pole as can be";
    if (p.origin > 0)
        text += ", origin " + number_text(p.origin) + " pc beyond the Sun along +x";
    else if (p.origin < 0)
        text += ", origin " + number_text(-p.origin) + " pc before the Sun along +x (the Sun ahead)";
    else
        text += ", origin at the Sun";
    return text;
}

}  // namespace katalog
