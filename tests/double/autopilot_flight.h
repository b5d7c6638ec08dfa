// The program's flight on the PC double with the autopilot at the controls:
// the same loop as main() (erase, project, plot, mouse, keys, step, aktual,
// wait), with the autopilot answering during each wait as the host does, and
// the figures of a flight (stars in view, stars moving, turning, speed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "program/3D.h"
#include "pc/core/autopilot.h"

namespace autopilot_flight {

constexpr int table = 2000;  // the program's star table

// The host's side of a flight: the autopilot, what it last answered, and
// the mouse driver's motion counters it fills.
struct Host {
    pc::Autopilot pilot;
    pc::AutopilotHands hands;    // the answer in the last wait
    long motion_x = 0;           // the counters, cleared by function 11
    long motion_y = 0;
    long waits = 0;              // delay() calls
};

// Puts the host on the PC double: a mouse driver with no button held that
// hands over the host's counters, and in every delay() the autopilot looks
// at the frame shown; its key goes to the key queue, its counts to the
// counters. The host must outlive the flight.
void install_host(Host& host, uint32_t seed);

// main()'s own objects, with the host beside them.
struct Flight {
    bod stars[table] = {};
    obod O[table] = {};
    fly kamera = {};
    float d = 500.0f;
    float krok = 0;
    char c = 0;
    int records = 0;             // what the loader reported
    std::optional<mouse> mys;
    Host host;
    long waited_ms = 0;          // how long the key wait lasted
    long frames = 0;
};

// Loads the catalogue as main() does (the table, 2000, every 8th) and passes
// the key wait with the autopilot's key, on a clock that runs in 10 ms steps
// while the console waits. Then sets up the flight as main() does. Returns
// false when the loader loaded nothing.
bool start(Flight& flight, const std::string& catalogue, uint32_t seed);

// One frame of main()'s loop (the host acts in its wait).
void frame(Flight& flight);

// Whether the plotter draws this projected point in a colour that shows
// (not one of the palette's blacks).
bool shows(const obod& point);

// The figures of one flight, gathered frame by frame.
struct Figures {
    long frames = 0;
    long settle_frames = 0;      // frames at the start left out of the fewest stars
    int fewest_stars = 1 << 30;  // pixels that show, after settle_frames
    long fewest_at = 0;          // the frame that showed them
    long windows = 0;            // 2-s windows (100 frames) ended
    long streaming_windows = 0;  // of them, with a third of the star-frames moving >= 0.5 px
    double poorest_window = 0;   // the smallest share of star-frames moving in a window
    double largest_turn = 0;     // rad/s at 50 frames a second, from the counts sent
    float slowest = 0, fastest = 0;  // the speed (krok) range
    double mean_stars = 0;
    long backward_frames = 0;    // frames flown backward
};

// Gathers the figures: call after every frame().
class FigureCounter {
public:
    explicit FigureCounter(long settle_frames);
    void add(const Flight& flight);
    const Figures& figures() const { return figures_; }
    int stars() const { return stars_; }  // in the last frame

    static constexpr int window_frames = 100;  // 2 s at 50 frames a second

private:
    Figures figures_;
    bool shown_[256];  // the colours that show
    double star_sum_ = 0;
    int stars_ = 0;
    // Per star, where it showed in the last frame; in this window, the
    // star-frames and those moving.
    float last_x_[table] = {}, last_y_[table] = {};
    bool last_shown_[table] = {};
    long star_frames_ = 0, moving_ = 0;
    int window_frame_ = 0;
};

// A catalogue text (CR LF lines, a title) of n records at these positions
// in catalogue units.
struct Position {
    double x, y, z;
};
std::string catalogue_text(const char* title, const Position* positions, int n);

// The two skies unlike the bundled one (16001 records each, so that the
// loader keeps 2000): a small cluster far ahead and off the view's centre,
// and a thin disc the flight starts in, tilted so it shows as a slanted line.
std::string far_cluster_catalogue();
std::string thin_disc_catalogue();

}  // namespace autopilot_flight
