#include "katalog/stars/flight_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "katalog/output/catalogue_text.h"

namespace katalog {

namespace {

constexpr double pi = 3.14159265358979323846;

// The far edge of the field this many units ahead of the start: the depth
// colours 1 to 11 (blue to light cyan) then cover it. (The bundled
// catalogue: the start 34 pc from the Sun, the field 55.3 pc about it, in
// units of 8 pc: 89.3 / 8 = 11.2.)
constexpr double far_edge_units = 11.15;
// Standing back from a small field, its near edge at most this many units
// ahead, so that the flight reaches it within a few seconds.
constexpr double near_edge_units = 3;
// How far before the field's centre the start stands, in field radii: the
// bundled catalogue's 34 / 55.3 first, then farther back for small fields.
constexpr std::array<double, 12> start_distances = {0.615, 0.8, 1.0, 1.25, 1.6, 2.0,
                                                    2.5,   3.2, 4.0, 5.0,  6.0, 8.0};
// A first frame that shows this many stars (or two thirds of all, if fewer)
// is enough; otherwise the start steps back.
constexpr int enough_in_view = 80;

// The nearest of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten.
double round_unit(double unit)
{
    constexpr double steps[] = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
    const double decade = std::pow(10.0, std::floor(std::log10(unit)));
    const double in_decade = unit / decade;
    double best = steps[0];
    for (const double s : steps)
        if (std::fabs(std::log(s / in_decade)) < std::fabs(std::log(best / in_decade)))
            best = s;
    return std::clamp(best * decade, 0.001, 1e6);
}

double percentile_95(std::vector<double> values)
{
    const size_t at = std::min(values.size() - 1, size_t(std::ceil(0.95 * double(values.size()))) - 1);
    std::nth_element(values.begin(), values.begin() + long(at), values.end());
    return values[at];
}

std::string number_text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
}

}  // namespace

std::vector<Star> stars_shown_of(const std::vector<Star>& stars, bool repeated)
{
    if (repeated)
        return std::vector<Star>(stars.begin(),
                                 stars.begin() + long(std::min(stars.size(), most_stars_shown)));
    std::vector<Star> shown;
    // Records 9, 17, 25, ...: star 8 n + 8 counted from 0.
    for (size_t i = sampling_step; i < stars.size() && shown.size() < most_stars_shown;
         i += sampling_step)
        shown.push_back(stars[i]);
    return shown;
}

int first_frame_stars(const std::vector<Star>& shown, const Placement& placement)
{
    const Axes axes = axes_of(placement);
    std::set<int> lit;
    for (const Star& s : shown) {
        const Position p = place(axes, Position{s.x, s.y, s.z});
        // The viewer's units (catalogue units times 1000), its camera at
        // x = -500 and its eye 500 behind that.
        const float x = float(p.x * 1000), y = float(p.y * 1000), z = float(p.z * 1000);
        const double depth = double(x) + 500;
        if (!(depth > -500))
            continue;
        const double across = 500.0 / (double(x) + 1000);
        const double column = std::trunc(160 - double(y) * across);
        const double row = std::trunc(100 - double(z) * across);
        if (!(column > 0 && column < 320 && row > 0 && row < 200))
            continue;
        const int colour = int(std::fmod(std::trunc(depth * 0.001), 256.0));
        if (colour == 0 || colour == 16 || colour >= 248)  // the palette's black entries
            continue;
        lit.insert(int(row) * 320 + int(column));
    }
    return int(lit.size());
}

FlightPlacement choose_flight_placement(const std::vector<Star>& shown)
{
    // The field's centre: the Sun when the stars lie around it.
    double cx = 0, cy = 0, cz = 0;
    std::vector<double> from_sun;
    for (const Star& s : shown) {
        cx += s.x;
        cy += s.y;
        cz += s.z;
        from_sun.push_back(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z));
    }
    const double n = double(shown.size());
    cx /= n;
    cy /= n;
    cz /= n;
    const double offset = std::sqrt(cx * cx + cy * cy + cz * cz);
    const bool around_sun = offset <= 0.25 * percentile_95(from_sun);

    Placement placement;
    placement.frame = Frame::galactic;
    double centre = 0;
    if (around_sun) {
        placement.look = SkyDirection{Frame::galactic, 0, 0};
    } else {
        // Toward the field's centre, in galactic longitude and latitude.
        const Position g = galactic_of(Position{cx, cy, cz});
        const double l = std::atan2(g.y, g.x) * 180 / pi;
        const double b = std::asin(std::clamp(g.z / offset, -1.0, 1.0)) * 180 / pi;
        // To 0.01 degree, so the column line's words tell it exactly.
        placement.look = SkyDirection{Frame::galactic, std::round(l * 100) / 100,
                                      std::round(b * 100) / 100};
        centre = offset;
    }
    std::vector<double> from_centre;
    for (const Star& s : shown) {
        const double dx = s.x - (around_sun ? 0 : cx), dy = s.y - (around_sun ? 0 : cy),
                     dz = s.z - (around_sun ? 0 : cz);
        from_centre.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    const double measured = percentile_95(from_centre);
    // All at one point (to rounding): any unit shows them; 1 pc will do.
    const double radius = measured >= 0.001 ? measured : 1;

    const int enough = std::min<int>(enough_in_view, 2 * int(shown.size()) / 3);
    FlightPlacement best{};
    best.stars_in_view = -1;
    for (const double f : start_distances) {
        Placement p = placement;
        const double start = f * radius;
        p.unit = round_unit(std::max((start + radius) / far_edge_units,
                                     (start - radius) / near_edge_units));
        // The camera stands half a unit before the origin; the origin to a
        // quarter unit.
        p.origin = std::round((centre - start + 0.5 * p.unit) / (0.25 * p.unit)) * 0.25 * p.unit;
        const int in_view = first_frame_stars(shown, p);
        if (in_view > best.stars_in_view)
            best = FlightPlacement{p, measured, centre, in_view, ""};
        if (in_view >= enough)
            break;
    }
    const double start = best.centre - (best.placement.origin - 0.5 * best.placement.unit);
    best.note = "placed for the flight: " + std::to_string(shown.size()) +
                " stars shown, 95 % within " + number_text(measured < 0.0005 ? 0 : measured) +
                " pc of " +
                (around_sun ? "the Sun" : "their centre") + ", the start " +
                number_text(start) + " pc before it, " + std::to_string(best.stars_in_view) +
                (best.stars_in_view == 1 ? " star" : " stars") + " in the first frame";
    return best;
}

}  // namespace katalog
