#include "selection.h"

#include <algorithm>

std::vector<Star> select_stars(std::vector<Star> stars, const Selection& selection)
{
    std::erase_if(stars, [&](const Star& s) {
        return !(s.distance <= selection.max_distance && s.parallax >= selection.min_parallax);
    });
    if (selection.order == Order::nearest)
        std::stable_sort(stars.begin(), stars.end(),
                         [](const Star& a, const Star& b) { return a.distance < b.distance; });
    else
        std::stable_sort(stars.begin(), stars.end(),
                         [](const Star& a, const Star& b) { return a.magnitude < b.magnitude; });
    if (stars.size() > size_t(selection.max_count))
        stars.resize(size_t(selection.max_count));
    return stars;
}
