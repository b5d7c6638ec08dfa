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

// The selection made while the stars stream past: it holds at most
// max_count stars, the best so far, so its memory does not grow with the
// input. Stars of equal magnitude (or distance) keep their input order.
class Selector {
public:
    explicit Selector(const Selection& selection);
    // Keeps the star when it is within the limits and among the best so far.
    void offer(const Star& star);
    // The stars kept, best first; the selector is empty afterwards.
    std::vector<Star> take();

private:
    struct Entry {
        double key;
        long serial;  // the order offered, for ties
        Star star;
    };
    static bool better(const Entry& a, const Entry& b);

    Selection selection_;
    std::vector<Entry> heap_;  // a heap whose top is the worst star kept
    long offered_ = 0;
};

// The stars within the limits, brightest or nearest first; stars of equal
// magnitude (or distance) keep their input order. At most max_count of them.
std::vector<Star> select_stars(const std::vector<Star>& stars, const Selection& selection);
