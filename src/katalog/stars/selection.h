// Which stars go into the catalogue, and in what order.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "katalog/stars/star.h"

namespace katalog {

// The most records the viewer counts (its counts are 16 bits wide).
constexpr int most_records = 32767;

// Which stars come first: the brightest (smallest magnitude) or the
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
// input. Stars of equal magnitude (or distance) keep their input order:
// by input file, then by line. So the stars kept are the same whatever the
// order they are offered in, and selectors that saw parts of the input can
// be merged into the one that would have seen it all.
class Selector {
    struct Entry {
        double key;
        Star star;
    };

public:
    explicit Selector(const Selection& selection);

    // What the selection sorts by: the magnitude or the distance.
    double key_of(double distance, double magnitude) const
    {
        return selection_.order == Order::nearest ? distance : magnitude;
    }
    Order order() const { return selection_.order; }
    // False when a star of this distance and parallax lies beyond the limits.
    bool within_limits(double distance, double parallax) const
    {
        return distance <= selection_.max_distance && parallax >= selection_.min_parallax;
    }
    // False when a star of this key, coming after every star offered so far
    // in the input's order, can no longer be kept: a reader need not read
    // the rest of its row.
    bool wants(double key) const
    {
        return heap_.size() < most_ || (most_ > 0 && key < heap_.front().key);
    }
    // Keeps the star when it is within the limits and among the best so far.
    void offer(const Star& star);
    // The memory a star kept takes.
    static constexpr size_t bytes_per_star() { return sizeof(Entry); }
    // Forgets every star kept (the room stays).
    void clear() { heap_.clear(); }
    // Offers every star the other selector kept.
    void merge(const Selector& other);
    // The stars kept, best first; the selector is empty afterwards.
    std::vector<Star> take();

private:
    static bool better(const Entry& a, const Entry& b);
    void keep(const Entry& entry);

    Selection selection_;
    size_t most_;
    std::vector<Entry> heap_;  // a heap whose top is the worst star kept
};

// The stars within the limits, brightest or nearest first; stars of equal
// magnitude (or distance) keep their input order. At most max_count of them.
std::vector<Star> select_stars(const std::vector<Star>& stars, const Selection& selection);

}  // namespace katalog
