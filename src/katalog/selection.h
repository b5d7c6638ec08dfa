// Which stars go into the catalogue, and in what order.
#pragma once

#include <limits>
#include <vector>

#include "star.h"

// The most records the viewer counts (its counts are 16 bits wide).
constexpr int most_records = 32767;

// Which stars come first: the brightest (smallest V magnitude) or the
// nearest to the Sun.
enum class Order { brightest, nearest };

struct Selection {
    double max_distance = std::numeric_limits<double>::infinity();  // parsecs
    double min_parallax = 0;                                        // mas; 0: any
    int max_count = most_records;
    Order order = Order::brightest;
};

// The stars within the limits, brightest or nearest first; stars of equal
// magnitude (or distance) keep their input order. At most max_count of them.
std::vector<Star> select_stars(std::vector<Star> stars, const Selection& selection);
