// A small sky for whole-program flights: a catalogue whose kept records are
// the stars chosen (the loader keeps records 9, 17, 25, ... and multiplies by
// 1000), and where each star must show for a camera on the x axis looking
// along +x, worked out from the perspective projection on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flight/picture.h"

namespace flight {

// A star in catalogue units.
struct Star {
    double x, y, z;
};

// The catalogue text (CR LF lines) holding the stars as its kept records.
std::string catalogue(const std::vector<Star>& stars);

// A small field of 150 stars ahead, 4 to 10 units deep: a fixed sequence
// for each seed.
std::vector<Star> small_field(uint32_t seed);

// Where a star shows for the camera at (camera_x, 0, 0) looking along +x with
// +z up, the eye 500 behind: column trunc(160 + x), row trunc(100 - y),
// colour trunc(depth / 1000) mod 256, drawn when the depth is above -500 and
// the pixel is inside 1..319 x 1..199. Near a rounding edge (a column, row or
// colour boundary within the margin) the outcome is "unsure".
struct Sight {
    bool drawn = false;   // lit in a colour other than the background
    bool unsure = false;  // too close to an edge to tell
    int x = 0, y = 0, colour = 0;
};
Sight sight(const Star& star, double camera_x);

// Compares a frame with what the stars should look like from camera_x:
// every surely drawn star lit at its pixel (within one pixel of it when
// tolerance is 1) in its colour, and nothing else lit but unsure stars.
// Returns an empty string when the frame agrees, or what is wrong.
std::string compare_view(const Picture& frame, const std::vector<Star>& stars, double camera_x,
                         int tolerance);

// The camera's x before each frame of a flight read from these key codes
// (one code a frame): 'i' and 'k' change the speed by 0.1, space stops it,
// every frame then moves by the speed; in single precision as the program
// keeps them.
std::vector<double> camera_path(const std::string& flight_keys);

// For every colour lit at exactly one pixel in both frames (one star): how
// much farther from the screen centre (160, 100) that pixel is in the later
// frame (negative: nearer).
std::vector<double> outward_moves(const Picture& earlier, const Picture& later);

}  // namespace flight
