// The catalogue as the viewer reads it (talvex.dat): a title line "#...",
// one comment line naming the columns, then one record a line, "x y z h",
// every line ending in CR LF.
#pragma once

#include <string>
#include <vector>

#include "placement.h"
#include "star.h"

// The longest title text: with its "#" the title line stays under 256
// characters, all of which the viewer echoes.
constexpr size_t longest_title = 254;

// One record line: x, y, z placed by axes, to 0.001 unit (each coordinate
// off by at most 0.0005 unit), and the magnitude times 100, rounded.
std::string record_line(const Star& star, const Axes& axes);

// The line that names the columns and says what the coordinates mean.
std::string column_line(const Placement& placement);

// The whole file; title must be printable ASCII of at most longest_title
// characters.
std::string catalogue_text(const std::string& title, const std::vector<Star>& stars,
                           const Placement& placement);
