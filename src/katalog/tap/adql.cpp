#include "katalog/tap/adql.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace katalog {

namespace {

// Below the nearest stars' parallaxes by far: the archive need not look at
// sources beyond 100 pc for the nearest few ten thousand.
constexpr double nearest_parallax_floor = 10;

// A number ADQL reads back as the same double: the shortest that does.
std::string adql_number(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::vector<SourceIdRange> source_id_ranges(int parts)
{
    std::vector<SourceIdRange> ranges(size_t(std::max(parts, 1)));
    for (int p = 1; p < parts; p++) {
        const int64_t bound = level_12_pixels * p / parts * source_ids_per_pixel;
        ranges[size_t(p - 1)].high = bound;
        ranges[size_t(p)].low = bound;
    }
    return ranges;
}

std::string default_query(const Selection& selection, double min_parallax_over_error,
                          const SourceIdRange& range)
{
    const bool nearest = selection.order == Order::nearest;
    std::string where;
    // The service is asked a little more than the limits; the converter's
    // own test of each row decides at the edge.
    double floor = selection.min_parallax;
    if (std::isfinite(selection.max_distance))
        floor = std::max(floor, 1000 / selection.max_distance);
    if (floor > 0)
        where = "parallax >= " + adql_number(floor * (1 - 1e-12));
    else
        where = nearest ? "parallax > " + adql_number(nearest_parallax_floor) : "parallax > 0";
    if (min_parallax_over_error > 0)
        where += " AND parallax_over_error >= " + adql_number(min_parallax_over_error);
    where += " AND phot_g_mean_mag IS NOT NULL";
    if (range.low)
        where += " AND source_id >= " + std::to_string(*range.low);
    if (range.high)
        where += " AND source_id < " + std::to_string(*range.high);
    return "SELECT TOP " + std::to_string(selection.max_count) +
           " source_id, ra, dec, parallax, parallax_over_error, phot_g_mean_mag"
           " FROM gaiadr3.gaia_source WHERE " +
           where + " ORDER BY " + (nearest ? "parallax DESC" : "phot_g_mean_mag") +
           ", source_id";
}

}  // namespace katalog
