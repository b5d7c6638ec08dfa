// The autopilot: the host playing the user. It passes the key wait after a
// moment, then flies with the keys i and k and the mouse, steering only from
// the frames it is shown (where the stars are, how many, how deep their
// colours say they are) and from what it pressed itself. The program is not
// changed: the autopilot's keys go into the key queue and its mouse counts
// into the mouse driver, as a user's would.
//
// Each frame the host shows it the frame and puts its answer in: the key
// (at most one a frame, as the program reads at most one a frame) and the
// mouse counts. It is plain data, allocates nothing and reads no clock in
// flight, so a given catalogue and seed always give the same flight.
#pragma once

#include <cstdint>

namespace pc {

// What the user's hands do in one frame.
struct AutopilotHands {
    static constexpr int no_key = -1;
    int key = no_key;  // a key code for the key queue, or no_key
    int dx = 0;        // mouse counts, > 0 to the right (the view turns right)
    int dy = 0;        // mouse counts, > 0 toward the user (the view tilts up)
};

// What the autopilot makes of one frame.
struct AutopilotView {
    int stars = 0;         // pixels lit in a colour that shows
    double mass_x = 0;     // where the stars are, as seen from the eye: the mean
    double mass_y = 0;     //   direction weighted by depth, radians right and up
    double far_depth = 0;  // the depth nine stars in ten are nearer than (world units)
    int edge_stars = 0;    // stars within 10 px of the frame's edge
};

// How the autopilot is flying.
enum class AutopilotCourse : uint8_t {
    waiting,   // at the key wait
    forward,   // flying into the field
    backward,  // drawing back, looking at the field, when the stars ahead run thin
    search,    // no star in view: stopping and turning to where the field was
};

struct Autopilot {
    uint64_t random = 0;          // the seed's random sequence
    long long wait_began_ms = -1;  // when the key wait was first seen
    bool wait_passed = false;
    long frame = 0;               // frames flown
    AutopilotCourse course = AutopilotCourse::waiting;
    int leg_best = 0;             // the most stars seen on this course
    long leg_best_frame = 0;      // and when
    int fitting_frames = 0;       // frames the whole field has been in view

    // What its own hands did: the program's speed (krok) as the keys it
    // typed made it, and how far it has turned the view since the start.
    float speed = 0;
    double heading = 0;    // radians, > 0 to the left (the program's alfa)
    double elevation = 0;  // radians, > 0 up (the program's beta)
    double carry_x = 0;    // parts of a count not sent yet
    double carry_y = 0;
    double turn_x = 0;     // the last frame's turn on the screen (radians right
    double turn_y = 0;     // and up)

    // The drift of the view: it always turns slowly, in a direction on the
    // screen that bends toward the stars and wanders a little of itself.
    double drift = 0;       // radians: 0 to the right, pi/2 up
    double bend = 0;        // the wander's bend now and its goal (radians a frame)
    double bend_goal = 0;
    long bend_frames = 0;   // frames until the wander picks a new goal

    double richest = 0;     // the most stars a frame has shown
    bool drawn_back = false;     // a backward leg has ended
    int drawn_back_stars = 0;    // the most stars the last one showed
    bool field_seen = false;
    double field_heading = 0;    // where the stars were last seen, in the
    double field_elevation = 0;  // view's own angles

    // Looking round the sky for the stars.
    bool sweeping = false;  // it has looked where they were last seen
    int sweep_sign = 1;     // round to the right (1) or the left (-1)
    int sweep_row = 0;      // which elevation it sweeps at
    double swept = 0;       // how far round it has turned at that elevation
};

// A new autopilot; the same seed gives the same flight.
void autopilot_start(Autopilot& pilot, uint32_t seed);

// While the console waits for a key (before the flight): now_ms is the
// host's monotonic clock. Returns the key to type once autopilot_wait_ms
// have passed since the first call, otherwise AutopilotHands::no_key.
constexpr long long autopilot_wait_ms = 1500;
int autopilot_key_wait(Autopilot& pilot, long long now_ms);

// Every frame of the flight: frame is the 320 x 200 frame being shown (VGA
// palette indices). Returns what to put in: the key into the key queue, the
// counts added to the mouse driver's motion. The program reads them in its
// next frame.
AutopilotHands autopilot_frame(Autopilot& pilot, const unsigned char* frame);
// The same, with the frame as autopilot_look saw it.
AutopilotHands autopilot_frame(Autopilot& pilot, const AutopilotView& view);

// What one frame shows, as the autopilot sees it.
AutopilotView autopilot_look(const unsigned char* frame);

// Whether a pixel of this colour index shows (the palette's black entries,
// 0, 16 and 248 to 255, do not).
bool shows_as_star(unsigned char colour);

// Whether the frame shows no star at all: every pixel black.
bool frame_shows_no_star(const unsigned char* frame);

// The most the autopilot turns the view in one frame: 6 counts, 0.006 rad.
// A frame lasts at least the program's 20 ms wait, so this is at most
// 0.3 rad/s, whatever the frame rate.
constexpr int autopilot_max_counts = 6;

}  // namespace pc
