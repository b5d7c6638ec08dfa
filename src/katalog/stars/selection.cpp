/*
 * Streams stars through a bounded heap. Those offered within the limits fill it, then each better
 * one replaces the worst kept; taking them sorts best first and empties the heap.
 */
#include "katalog/stars/selection.h"

#include <algorithm>

namespace katalog {

Selector::Selector(const Selection& selection)
    : selection_(selection), most_(size_t(std::max(selection.max_count, 0)))
{
    heap_.reserve(most_);
}

// As the heap's less-than, this puts the worst star in front.
bool Selector::better(const Entry& a, const Entry& b)
{
    if (a.key != b.key)
        return a.key < b.key;
    if (a.star.file != b.star.file)
        return a.star.file < b.star.file;
    return a.star.line < b.star.line;
}

void Selector::keep(const Entry& entry)
{
    if (heap_.size() < most_) {
        heap_.push_back(entry);
        std::push_heap(heap_.begin(), heap_.end(), better);
    } else if (most_ > 0 && better(entry, heap_.front())) {
        // Moves the worst star to the back to be overwritten: with room for three and keys 3, 5, 9
        // kept, key 4 drops 9.
        std::pop_heap(heap_.begin(), heap_.end(), better);
        heap_.back() = entry;
        std::push_heap(heap_.begin(), heap_.end(), better);
    }
}

void Selector::offer(const Star& s)
{
    if (within_limits(s.distance, s.parallax))
        keep(Entry{key_of(s.distance, s.magnitude), s});
}

void Selector::merge(const Selector& other)
{
    // The limits are not tested again, so both selectors need the same Selection.
    for (const Entry& e : other.heap_)
        keep(e);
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

}  // namespace katalog
