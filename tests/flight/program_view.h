// The view the flight shows after given mouse readings, worked out by the
// program's own code (loader, camera, projection, plotter) on the test PC:
// the reference that frames of real flights are compared with.
#pragma once

#include <string>
#include <vector>

namespace flight {

// What one frame's mouse driver calls returned: motion in counts, and the
// buttons (bit 0 left, bit 1 right).
struct Reading {
    int dx = 0, dy = 0;
    unsigned buttons = 0;
};

// The 64000 palette indices of the frame drawn after the readings, applied
// as the flight applies them: turn by -dx * 0.001 rad, tilt by dy * 0.001
// rad, 0.1 faster a frame with the left button, 0.1 slower with the right,
// from the start at (-500, 0, 0) looking along +x. Empty when the catalogue
// cannot be loaded.
std::vector<unsigned char> program_view(const std::string& catalogue, const std::vector<Reading>& readings);

}  // namespace flight
