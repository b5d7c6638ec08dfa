// The default ADQL query: the rows of Gaia's gaiadr3.gaia_source that the
// converter's selection keeps, asked of the service so that it sends no more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "katalog/stars/selection.h"

namespace katalog {

// Gaia's source_id holds the source's HEALPix pixel of level 12 (nested) in
// its high bits: source_id / 2^35, from 0 to 12 * 4^12 - 1.
constexpr int64_t source_ids_per_pixel = int64_t(1) << 35;  // 34359738368
constexpr int64_t level_12_pixels = int64_t(12) << 24;      // 12 * 4^12

// A range of source_id: from low (inclusive) to high (exclusive); no bound
// where absent, so that the ranges of a split cover every value.
struct SourceIdRange {
    std::optional<int64_t> low, high;
};

// The sky cut into parts ranges of source_id, of equal numbers of pixels,
// in ascending order: then stars of equal distance (or magnitude) come in
// source_id order whatever the number of parts, as in the query's own order.
std::vector<SourceIdRange> source_id_ranges(int parts);

// SELECT TOP count of the columns read, the quality cut (parallax_over_error
// >= min_parallax_over_error, none at 0), a G magnitude, the parallax within
// the selection's limits (parallax > 10 mas for the nearest when no limit is
// given: the nearest 32767 of Gaia lie well within 100 pc), ordered by
// parallax (or magnitude) and then source_id.
std::string default_query(const Selection& selection, double min_parallax_over_error,
                          const SourceIdRange& range);

}  // namespace katalog
