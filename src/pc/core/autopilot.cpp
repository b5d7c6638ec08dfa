#include "pc/core/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/dos/frame.h"
#include "pc/core/palette.h"

namespace pc {

namespace {

constexpr double pi = 3.14159265358979323846;

// The program's constants, as the autopilot's hands meet them.
constexpr double radians_a_count = 0.001;  // the flight turns 0.001 rad a mouse count
constexpr double speed_step = 0.1;         // each i or k changes the speed by 0.1
constexpr double eye_distance = 500;       // the eye is 500 units behind the view plane
constexpr double depth_a_colour = 1000;    // a star's colour is its depth / 1000

// The band along the frame's edges where a field that does not fit in the
// view shows stars (px): about a sixth of the frame.
constexpr int edge_band = 10;

// The calm drift of the view: 0.0015 rad a frame (0.075 rad/s at the
// program's 50 frames a second). Every star moves by about 0.7 px a frame
// from it alone, so even a far field keeps streaming when little else moves.
constexpr double drift_rate = 0.0015;
// How fast the drift's direction may bend (radians a frame): the view's
// turning then changes by at most drift_rate * this a frame.
constexpr double max_bend = 0.03;
// How far up or down the view wanders of itself (rad), and how far it may
// tilt at all, following the stars, before it is drawn back.
constexpr double level_guard = 0.6;
constexpr double pole_guard = 1.3;
// Turning back toward the field when no star is in view: 0.2 rad/s.
constexpr double search_rate = 0.004;
// How much the turning may change from one frame to the next (rad a frame):
// from the drift to the search's rate in about a third of a second.
constexpr double max_turn_change = 0.0002;

constexpr int key_i = 'i';
constexpr int key_k = 'k';

// Which colour indices show as a colour: the VGA palette has black at 0,
// at 16 (the grey ramp's first) and at 248 to 255, and a star in those
// colours is not seen.
struct Shown {
    bool colour[256];
    Shown()
    {
        const Rgb* palette = vga_palette6();
        for (int i = 0; i < 256; i++)
            colour[i] = palette[i].r != 0 || palette[i].g != 0 || palette[i].b != 0;
    }
};

const bool* shown_colours()
{
    static const Shown shown;
    return shown.colour;
}

// splitmix64: a small random sequence that is the same everywhere.
uint64_t next_random(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number from [lo, hi).
double uniform(uint64_t& state, double lo, double hi)
{
    return lo + (hi - lo) * double(next_random(state) >> 11) * (1.0 / 9007199254740992.0);
}

// An angle brought into [-pi, pi].
double wrapped(double a) { return std::remainder(a, 2 * pi); }

// The speed after one i (+1) or k (-1), stored as the program stores it.
float speed_after(float speed, int direction) { return float(double(speed) + direction * speed_step); }

}  // namespace

void autopilot_start(Autopilot& pilot, uint32_t seed)
{
    pilot = Autopilot();
    pilot.random = seed;
    pilot.drift = uniform(pilot.random, -pi, pi);
    pilot.sweep_sign = next_random(pilot.random) & 1 ? 1 : -1;
}

int autopilot_key_wait(Autopilot& pilot, long long now_ms)
{
    if (pilot.wait_passed)
        return AutopilotHands::no_key;
    if (pilot.wait_began_ms < 0)
        pilot.wait_began_ms = now_ms;
    if (now_ms - pilot.wait_began_ms < autopilot_wait_ms)
        return AutopilotHands::no_key;
    pilot.wait_passed = true;
    return 13;  // Enter, as the end of piped keys gives it
}

bool shows_as_star(unsigned char colour) { return shown_colours()[colour]; }

bool frame_shows_no_star(const unsigned char* frame)
{
    const bool* shown = shown_colours();
    for (int i = 0; i < frame_bytes; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, frame + i, 8);
        if (eight == 0)
            continue;
        for (int j = i; j < i + 8; j++)
            if (shown[frame[j]])
                return false;
    }
    return true;
}

namespace {

// The direction from the eye of each column's and each row's pixel centres
// (radians right and up), worked out once: a pixel's depends on its column
// or row alone.
struct PixelAngles {
    double column[frame_width];
    double row[frame_height];
    PixelAngles()
    {
        for (int c = 0; c < frame_width; c++)
            column[c] = std::atan((c + 0.5 - frame_width / 2) / eye_distance);
        for (int r = 0; r < frame_height; r++)
            row[r] = std::atan((frame_height / 2 - r - 0.5) / eye_distance);
    }
};

const PixelAngles& pixel_angles()
{
    static const PixelAngles angles;
    return angles;
}

}  // namespace

AutopilotView autopilot_look(const unsigned char* frame)
{
    AutopilotView v;
    const bool* shown = shown_colours();
    const PixelAngles& angle = pixel_angles();
    int colours[256] = {};
    double weight = 0, sum_x = 0, sum_y = 0;
    for (int i = 0; i < frame_bytes; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, frame + i, 8);
        if (eight == 0)
            continue;
        for (int j = i; j < i + 8; j++) {
            const int colour = frame[j];
            if (!shown[colour])
                continue;
            colours[colour]++;
            v.stars++;
            const int column = j % frame_width, row = j / frame_width;
            v.edge_stars += column < edge_band || column >= frame_width - edge_band || row < edge_band ||
                            row >= frame_height - edge_band;
            // The pixel's direction from the eye. Deeper stars weigh more:
            // they tell where the field goes on.
            const double w = colour;
            weight += w;
            sum_x += w * angle.column[column];
            sum_y += w * angle.row[row];
        }
    }
    if (v.stars == 0)
        return v;
    v.mass_x = sum_x / weight;
    v.mass_y = sum_y / weight;
    const int nine_tenths = (v.stars * 9 + 9) / 10;
    int seen = 0;
    for (int c = 1; c < 256; c++) {
        seen += colours[c];
        if (seen >= nine_tenths) {
            v.far_depth = (c + 1) * depth_a_colour;
            break;
        }
    }
    return v;
}

namespace {

// A view of thin_stars or fewer is thin, and the autopilot draws back; at
// rich_stars it flies in again. In a sky that never shows that many, the
// most it has shown sets the measure.
constexpr double thin_stars = 100;
constexpr double rich_stars = 250;
double thin_view(const Autopilot& pilot)
{
    return std::min(thin_stars, 0.4 * (pilot.drawn_back ? pilot.drawn_back_stars : pilot.richest));
}
// The whole field is in view when hardly a star lies near the frame's edge,
// for a second, among enough stars for that to tell (in a view filled
// evenly, one star in six lies in the band).
bool fits_in_view(const AutopilotView& v) { return v.stars >= 30 && 40 * v.edge_stars <= v.stars; }
constexpr int fitting_frames = 50;
// A backward leg that has shown no more stars for 5 s has shown what it can.
constexpr long stalled_frames = 250;

void set_course(Autopilot& pilot, AutopilotCourse course)
{
    if (pilot.course != course) {
        pilot.course = course;
        pilot.leg_best = 0;
        pilot.leg_best_frame = pilot.frame;
        pilot.fitting_frames = 0;
    }
}

// Forward while the view is rich, back while it is poor.
void choose_course(Autopilot& pilot, const AutopilotView& v)
{
    if (v.stars == 0) {
        set_course(pilot, AutopilotCourse::search);
        return;
    }
    const double low = thin_view(pilot);
    const double high = rich_stars;
    switch (pilot.course) {
    case AutopilotCourse::waiting:
        // A view that is not rich from the start: first draw back to see
        // what there is.
        set_course(pilot, v.stars < high ? AutopilotCourse::backward : AutopilotCourse::forward);
        break;
    case AutopilotCourse::search:
        set_course(pilot, v.stars < low ? AutopilotCourse::backward : AutopilotCourse::forward);
        break;
    case AutopilotCourse::forward:
        if (v.stars < low)
            set_course(pilot, AutopilotCourse::backward);
        break;
    case AutopilotCourse::backward:
        // Until the view is rich, or the whole field is in it: in a sky too
        // small to fill the view, drawing back further shows no more.
        // (Both are looked at once it moves backward: until then it still
        // flies on, and the view thins.)
        if (pilot.speed >= 0 || v.stars > pilot.leg_best) {
            pilot.leg_best = std::max(pilot.leg_best, v.stars);
            pilot.leg_best_frame = pilot.frame;
        }
        pilot.fitting_frames = pilot.speed < 0 && fits_in_view(v) ? pilot.fitting_frames + 1 : 0;
        if (v.stars >= high || pilot.fitting_frames >= fitting_frames ||
            pilot.frame - pilot.leg_best_frame >= stalled_frames) {
            pilot.drawn_back = true;
            pilot.drawn_back_stars = pilot.leg_best;
            set_course(pilot, AutopilotCourse::forward);
        }
        break;
    }
}

// The speed to fly at: the field ahead crossed in about 16 s.
double speed_goal(const Autopilot& pilot, const AutopilotView& v)
{
    const double low = thin_view(pilot);
    const double high = rich_stars;
    const double richness = std::clamp((v.stars - low) / std::max(high - low, 1.0), 0.25, 1.0);
    const double cruise = std::clamp(v.far_depth / 800, 1.0, 40.0);
    switch (pilot.course) {
    case AutopilotCourse::forward:
        return cruise * richness;
    case AutopilotCourse::backward:
        return -cruise;
    default:
        return 0;
    }
}

int speed_key(Autopilot& pilot, double goal)
{
    if (pilot.speed < goal - speed_step / 2) {
        pilot.speed = speed_after(pilot.speed, +1);
        return key_i;
    }
    if (pilot.speed > goal + speed_step / 2) {
        pilot.speed = speed_after(pilot.speed, -1);
        return key_k;
    }
    return AutopilotHands::no_key;
}

// The drift's direction: toward the stars when they lie off the centre,
// wandering of itself when they fill the view evenly.
void bend_drift(Autopilot& pilot, const AutopilotView& v)
{
    if (--pilot.bend_frames <= 0) {
        pilot.bend_goal = uniform(pilot.random, -0.012, 0.012);
        pilot.bend_frames = long(uniform(pilot.random, 60, 240));
    }
    pilot.bend += std::clamp(pilot.bend_goal - pilot.bend, -0.0004, 0.0004);

    double want_x = v.mass_x, want_y = v.mass_y;
    // Never over the poles, where the picture would turn upside down.
    if (std::fabs(pilot.elevation) > pole_guard)
        want_y -= 4 * (pilot.elevation - std::copysign(pole_guard, pilot.elevation));
    const double pull = std::clamp((std::hypot(want_x, want_y) - 0.03) / 0.05, 0.0, 1.0);
    // Wandering of itself, it keeps near the level, as a user flies: far up
    // or down, the drift bends back toward the level.
    double wander = pilot.bend;
    if (std::fabs(pilot.elevation) > level_guard && std::sin(pilot.drift) * pilot.elevation > 0) {
        const double level = std::cos(pilot.drift) >= 0 ? 0 : pi;
        wander = std::clamp(0.05 * wrapped(level - pilot.drift), -max_bend, max_bend);
    }
    double turn = wander * (1 - pull);
    if (pull > 0)
        turn += 0.05 * pull * wrapped(std::atan2(want_y, want_x) - pilot.drift);
    pilot.drift = wrapped(pilot.drift + std::clamp(turn, -max_bend, max_bend));
}

// With no star in view: first back to where the stars were last seen, then
// round the sky, a full turn at each of a few elevations.
void search_turn(Autopilot& pilot, double cos_elevation, double& turn_x, double& turn_y)
{
    static constexpr double rows[] = {0, 0.35, -0.35, 0.7, -0.7, 1.05, -1.05, 1.4, -1.4};
    constexpr int row_count = sizeof rows / sizeof rows[0];
    if (!pilot.sweeping && pilot.field_seen) {
        const double to_x = -wrapped(pilot.field_heading - pilot.heading) * cos_elevation;
        const double to_y = pilot.field_elevation - pilot.elevation;
        const double length = std::hypot(to_x, to_y);
        if (length >= 0.02) {
            turn_x = search_rate * to_x / length;
            turn_y = search_rate * to_y / length;
            return;
        }
        pilot.sweeping = true;  // looked there: the stars are gone from it
    }
    turn_x = pilot.sweep_sign * search_rate;
    turn_y = std::clamp(rows[pilot.sweep_row] - pilot.elevation, -search_rate, search_rate);
    pilot.swept += search_rate / cos_elevation;
    if (pilot.swept >= 2 * pi) {
        pilot.swept = 0;
        pilot.sweep_row = (pilot.sweep_row + 1) % row_count;
    }
}

}  // namespace

AutopilotHands autopilot_frame(Autopilot& pilot, const unsigned char* frame)
{
    return autopilot_frame(pilot, autopilot_look(frame));
}

AutopilotHands autopilot_frame(Autopilot& pilot, const AutopilotView& v)
{
    AutopilotHands hands;
    pilot.frame++;
    pilot.richest = std::max(double(v.stars), pilot.richest);
    const double cos_elevation = std::max(std::cos(pilot.elevation), 0.3);
    if (v.stars > 0) {
        pilot.field_seen = true;
        pilot.field_heading = wrapped(pilot.heading - v.mass_x / cos_elevation);
        pilot.field_elevation = pilot.elevation + v.mass_y;
        pilot.sweeping = false;
        pilot.swept = 0;
        pilot.sweep_row = 0;
    }

    choose_course(pilot, v);
    hands.key = speed_key(pilot, speed_goal(pilot, v));

    // The turn wanted this frame, in radians right and up on the screen.
    double turn_x, turn_y;
    if (pilot.course == AutopilotCourse::search)
        search_turn(pilot, cos_elevation, turn_x, turn_y);
    else {
        bend_drift(pilot, v);
        turn_x = drift_rate * std::cos(pilot.drift);
        turn_y = drift_rate * std::sin(pilot.drift);
    }

    // Smoothly from the last frame's turning to this one's.
    turn_x = pilot.turn_x + std::clamp(turn_x - pilot.turn_x, -max_turn_change, max_turn_change);
    turn_y = pilot.turn_y + std::clamp(turn_y - pilot.turn_y, -max_turn_change, max_turn_change);
    pilot.turn_x = turn_x;
    pilot.turn_y = turn_y;

    // Into whole counts, carrying the parts to the next frame.
    const double want_x = turn_x / (radians_a_count * cos_elevation) + pilot.carry_x;
    const double want_y = turn_y / radians_a_count + pilot.carry_y;
    int dx = int(std::lround(want_x));
    int dy = int(std::lround(want_y));
    if (std::hypot(double(dx), double(dy)) > autopilot_max_counts) {
        const double scale = autopilot_max_counts / std::hypot(want_x, want_y);
        dx = int(std::trunc(want_x * scale));
        dy = int(std::trunc(want_y * scale));
        pilot.carry_x = pilot.carry_y = 0;
    } else {
        pilot.carry_x = want_x - dx;
        pilot.carry_y = want_y - dy;
    }
    hands.dx = dx;
    hands.dy = dy;
    pilot.heading = wrapped(pilot.heading - dx * radians_a_count);
    pilot.elevation += dy * radians_a_count;
    return hands;
}

}  // namespace pc
