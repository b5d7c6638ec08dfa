/*
 * Makes star catalogues for test flights and predicts, apart from the program's own code, which
 * pixel each star lights. small_field and catalogue prepare the input, camera_path turns keys into
 * camera positions, and sight projects one star from such a position. compare_view checks a frame
 * against those predictions, while outward_moves compares two frames without knowing the stars.
 * Results too close to a rounding edge are marked unsure, so that float rounding does not fail a
 * test.
 */
#include "flight/sky.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace flight {

namespace {

// How far from a rounding edge a value must be to be sure of its side.
constexpr double margin = 0.02;

// Truncation changes its result at whole numbers, so closeness to one is what counts: 12.99 is
// near, 12.5 is not.
bool near_edge(double v) { return std::fabs(v - std::round(v)) < margin; }

}  // namespace

std::vector<Star> small_field(uint32_t seed)
{
    std::vector<Star> stars;
    uint32_t r = seed;
    auto next = [&r] {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same field
        // everywhere. The result uses bits 8 to 23 and lies in [0, 1).
        r = r * 1103515245u + 12345u;
        return double((r >> 8) & 0xFFFF) / 65536.0;
    };
    // Braces evaluate left to right, which fixes the draws as x in [4, 10), y in [-1.5, 1.5) and z
    // in [-1, 1).
    for (int i = 0; i < 150; i++)
        stars.push_back({4 + 6 * next(), -1.5 + 3 * next(), -1 + 2 * next()});
    return stars;
}

std::string catalogue(const std::vector<Star>& stars)
{
    const std::string filler = "0 0 0 0\r\n";
    std::string text = "#Zkusebni obloha\r\n";
    for (int i = 0; i < 8; i++)
        text += filler;
    for (const Star& s : stars) {
        char line[128];
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f 1\r\n", s.x, s.y, s.z);
        text += line;
        for (int i = 0; i < 7; i++)
            text += filler;
    }
    return text;
}

// For example, star (4, 0.495, 0.255) seen from camera_x -500 has depth 4500, so px is -49.5 and
// py 25.5. Column 110.5 and row 74.5 truncate to pixel (110, 74), and the depth gives colour 4.
Sight sight(const Star& star, double camera_x)
{
    // World units are catalogue units times 1000, stored as floats.
    const double wx = double(float(star.x) * 1000.0f);
    const double wy = double(float(star.y) * 1000.0f);
    const double wz = double(float(star.z) * 1000.0f);
    Sight s;
    const double depth = wx - camera_x;  // along the viewing direction +x
    const double d = 500.0;
    if (std::fabs(depth + d) < 1e-6) {
        return s;  // in the eye's plane: never drawn
    }
    // The view plane's right is -y (viewing +x with +z up), its up is +z.
    const double px = d * -wy / (depth + d);
    const double py = d * wz / (depth + d);
    const double column = 160.0 + px;
    const double row = 100.0 - py;
    // The eye is 500 behind the camera position; stars behind it are not drawn, and those within
    // the margin of its plane are unsure.
    if (!(depth > -500.0 + margin)) {
        s.unsure = depth > -500.0 - margin;
        return s;
    }
    if (near_edge(column) || near_edge(row))
        s.unsure = true;
    const double gx = std::trunc(column), gy = std::trunc(row);
    // Column 0 and row 0 count as off the screen, since truncation sends both -0.5 and 0.5 to 0.
    if (!(gx > 0 && gx < 320 && gy > 0 && gy < 200)) {
        // Off the screen; unsure only next to its border.
        s.unsure = s.unsure && gx >= -1 && gx <= 320 && gy >= -1 && gy <= 200;
        return s;
    }
    // The program's depth is a float: allow for its rounding at this size.
    const double thousands = depth * 0.001;
    // The colour changes at each multiple of 1000: at depth 4000.03 it could be 3 or 4, so the
    // star is unsure.
    if (std::fabs(depth - 1000.0 * std::round(thousands)) < 0.05 + 1e-6 * std::fabs(depth))
        s.unsure = true;
    s.x = int(gx);
    s.y = int(gy);
    s.colour = int(std::fmod(std::trunc(thousands), 256.0));
    // Colour 0 is the background, so a star nearer than 1000 units leaves no visible pixel.
    s.drawn = s.colour != 0;
    return s;
}

// Returns an empty string when both directions agree: each sure star has a lit pixel, and each lit
// pixel has a star. Stars may share a pixel, since they can overlap.
std::string compare_view(const Picture& frame, const std::vector<Star>& stars, double camera_x,
                         int tolerance)
{
    const std::vector<Lit> lit = lit_pixels(frame);
    std::vector<bool> explained(lit.size(), false);
    std::string problems;
    char text[200];
    for (const Star& star : stars) {
        const Sight s = sight(star, camera_x);
        if (!s.drawn && !s.unsure)
            continue;
        bool found = false;
        for (size_t i = 0; i < lit.size(); i++) {
            const bool close = std::abs(lit[i].x - s.x) <= tolerance && std::abs(lit[i].y - s.y) <= tolerance;
            // An unsure star may explain a pixel of any colour, but is not reported when it has
            // none. The loop runs on after a match, so one star explains all its matching pixels
            // within the tolerance.
            if (close && (s.unsure || lit[i].colour == s.colour)) {
                explained[i] = true;
                found = true;
            }
        }
        if (s.drawn && !s.unsure && !found) {
            std::snprintf(text, sizeof text, "star (%g, %g, %g) not lit at (%d, %d) in colour %d; ", star.x,
                          star.y, star.z, s.x, s.y, s.colour);
            problems += text;
        }
    }
    for (size_t i = 0; i < lit.size(); i++)
        if (!explained[i]) {
            std::snprintf(text, sizeof text, "pixel (%d, %d) lit in colour %d by no star; ", lit[i].x, lit[i].y,
                          lit[i].colour);
            problems += text;
        }
    return problems;
}

std::vector<double> camera_path(const std::string& flight_keys)
{
    std::vector<double> path;
    float x = -500.0f;
    float krok = 0.0f;
    for (const char c : flight_keys) {
        // Stored before the key acts: "ii." gives about -500, -499.9 and -499.7, and the move made
        // by the last key is not returned.
        path.push_back(x);
        // Added in double and rounded to float each time, as program_view does with its krok, so
        // the rounding errors build up alike.
        if (c == 'i')
            krok = float(krok + 0.1);
        if (c == 'k')
            krok = float(krok - 0.1);
        if (c == ' ')
            krok = 0.0f;
        x = float(double(x) + 1.0 * 1.0 * double(krok));
    }
    return path;
}

// Uses colour to recognise a star, so only colours lit exactly once in both frames count. A
// positive move leads away from the centre (160, 100): from (163, 104) to (166, 108) the distance
// grows from 5 to 10, a move of 5.
std::vector<double> outward_moves(const Picture& earlier, const Picture& later)
{
    struct Seen {
        int count = 0;
        double distance = 0.0;
    };
    Seen a[256], b[256];
    for (const Lit& l : lit_pixels(earlier)) {
        a[l.colour].count++;
        a[l.colour].distance = std::hypot(l.x - 160.0, l.y - 100.0);
    }
    for (const Lit& l : lit_pixels(later)) {
        b[l.colour].count++;
        b[l.colour].distance = std::hypot(l.x - 160.0, l.y - 100.0);
    }
    std::vector<double> moves;
    for (int c = 1; c < 256; c++)
        if (a[c].count == 1 && b[c].count == 1)
            moves.push_back(b[c].distance - a[c].distance);
    return moves;
}

}  // namespace flight
