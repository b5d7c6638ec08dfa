// Who has the controls of the flight: the autopilot or the user. The
// autopilot (TALVEX_AUTOPILOT, --autopilot, the screensaver, the page's
// attract mode) passes the key wait and then flies by putting its keys into
// the keyboard buffer and its counts into the mouse driver, each frame after
// the frame's input was taken in, as a user's hands would. The user's first
// key, motion or button hands the flight back for good, where it is, and
// then does what it always does. In the user's hands, a view that has shown
// no star for 2 s is told of, so that the user knows to turn round.
#pragma once

#include <cstdint>

#include "pc/core/autopilot.h"
#include "pc/input/input.h"
#include "pc/config/settings.h"

namespace pc {

// What the user's sources have put into the input so far: compared before
// and after input is taken in, it tells whether the user did anything.
struct HandsMark {
    unsigned long typed = 0;
    long motion_x = 0, motion_y = 0;
    unsigned buttons = 0;
    unsigned arrows = 0;
};
HandsMark mark_hands(const Input& input);

class Cockpit {
public:
    // seed: the autopilot's seed, used when the settings give none.
    Cockpit(const HostSettings& settings, uint32_t seed);

    // The console waits for a key before the flight (now_ms: the host's
    // clock). Puts the autopilot's Enter into the keyboard buffer when its
    // moment has come, and starts the attract mode after its time without a
    // key. Returns how long the wait may sleep (at most wait_ms) before
    // either is due.
    int key_wait(Input& input, long long now_ms, int wait_ms);

    // Input was just taken in from the user's sources; before is what the
    // input held before. Any key, motion or button hands the flight to the
    // user.
    void taken_in(const HandsMark& before, const Input& after);

    // Mode 13h was set, and left again.
    void flight_started();
    void flight_ended();

    // Every frame of the flight, with the frame shown, after its input was
    // taken in: the autopilot's hands go into the input, or the user's
    // view is watched for stars.
    void frame_shown(const unsigned char* frame, Input& input, long long now_us);

    // Another picture is shown (pictures further apart than frames show
    // one for several frames).
    void picture_changed() { view_known_ = false; }

    // What the title says of the flight now (without "talvex - "), or
    // nullptr when nothing.
    const char* saying() const;

    bool autopilot_flies() const { return seat_ == Seat::autopilot; }
    const Autopilot& autopilot() const { return pilot_; }

private:
    enum class Seat : uint8_t {
        user,
        attract,    // the user's, until the key wait has waited long enough
        autopilot,
    };
    Seat seat_;
    Autopilot pilot_;
    long long attract_after_ms_;
    long long wait_began_ms_ = -1;  // the key wait, as the attract mode counts it
    bool flying_ = false;           // mode 13h
    bool flown_ = false;            // a flight has begun: the key wait before it is over
    long long no_star_since_us_ = -1;
    bool stars_behind_ = false;
    AutopilotView view_;       // what the autopilot saw of the picture shown
    bool view_known_ = false;  // of the picture shown now
};

}  // namespace pc
