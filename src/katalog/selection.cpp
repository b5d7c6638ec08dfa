/*
 * Keeps the best max_count stars in a bounded heap. offer() filters a star, then adds it or swaps
 * it for the worst one kept; take() sorts what is left and empties the heap.
 */
#include "selection.h"

#include <algorithm>

Selector::Selector(const Selection& selection) : selection_(selection)
{
    heap_.reserve(size_t(std::max(selection.max_count, 0)));
}

bool Selector::better(const Entry& a, const Entry& b)
{
    // A later star with an equal key has the higher serial, so it cannot displace an earlier one.
    return a.key < b.key || (a.key == b.key && a.serial < b.serial);
}

void Selector::offer(const Star& s)
{
    // Negated so that a NaN distance or parallax is refused too.
    if (!(s.distance <= selection_.max_distance && s.parallax >= selection_.min_parallax))
        return;
    const Entry entry{selection_.order == Order::nearest ? s.distance : s.magnitude, offered_++,
                      s};
    const size_t most = size_t(std::max(selection_.max_count, 0));
    if (heap_.size() < most) {
        heap_.push_back(entry);
        // Ordered by better, the heap has its worst star in front. With two places, magnitudes 3
        // and 1 put 3 there, and a 2 then replaces it.
        std::push_heap(heap_.begin(), heap_.end(), better);
    } else if (most > 0 && better(entry, heap_.front())) {
        std::pop_heap(heap_.begin(), heap_.end(), better);
        heap_.back() = entry;
        std::push_heap(heap_.begin(), heap_.end(), better);
    }
}

std::vector<Star> Selector::take()
{
    std::sort_heap(heap_.begin(), heap_.end(), better);
    std::vector<Star> stars;
    stars.reserve(heap_.size());
    for (const Entry& e : heap_)
        stars.push_back(e.star);
    heap_.clear();
    return stars;
}

std::vector<Star> select_stars(const std::vector<Star>& stars, const Selection& selection)
{
    Selector selector(selection);
    for (const Star& s : stars)
        selector.offer(s);
    return selector.take();
}
