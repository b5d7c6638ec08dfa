#include "pc/core/cockpit.h"

#include <algorithm>

namespace pc {

namespace {

constexpr const char* autopilot_saying = "autopilot: move the mouse or press a key to take over";
constexpr const char* stars_behind_saying = "the stars are behind you: move the mouse to turn round";
// How long the view shows no star before the title tells of it.
constexpr long long stars_behind_after_us = 2'000'000;

}  // namespace

HandsMark mark_hands(const Input& input)
{
    return HandsMark{input.keys.typed(), input.mouse.motion_x, input.mouse.motion_y, input.mouse.buttons,
                     input.arrows_held};
}

Cockpit::Cockpit(const HostSettings& settings, uint32_t seed)
    : seat_(settings.autopilot || settings.screensaver ? Seat::autopilot
            : settings.attract_after_ms > 0           ? Seat::attract
                                                      : Seat::user),
      attract_after_ms_(settings.attract_after_ms)
{
    autopilot_start(pilot_, settings.autopilot_seed_given ? settings.autopilot_seed : seed);
}

int Cockpit::key_wait(Input& input, long long now_ms, int wait_ms)
{
    if (flown_ || seat_ == Seat::user)
        return wait_ms;
    // A key waiting that the autopilot did not type is the user's.
    if (!input.keys.empty()) {
        seat_ = Seat::user;
        return wait_ms;
    }
    if (wait_began_ms_ < 0)
        wait_began_ms_ = now_ms;
    if (seat_ == Seat::attract) {
        const long long left = wait_began_ms_ + attract_after_ms_ - now_ms;
        if (left > 0)
            return int(std::min<long long>(wait_ms, left));
        seat_ = Seat::autopilot;
    }
    if (pilot_.wait_passed)
        return wait_ms;
    const int key = autopilot_key_wait(pilot_, now_ms);
    if (key != AutopilotHands::no_key) {
        input.keys.push(uint8_t(key));
        return 0;
    }
    const long long left = pilot_.wait_began_ms + autopilot_wait_ms - now_ms;
    return int(std::clamp<long long>(left, 0, wait_ms));
}

void Cockpit::taken_in(const HandsMark& before, const Input& after)
{
    if (seat_ == Seat::user)
        return;
    const HandsMark now = mark_hands(after);
    const bool touched = now.typed != before.typed || now.motion_x != before.motion_x ||
                         now.motion_y != before.motion_y || now.buttons != before.buttons ||
                         now.arrows != before.arrows;
    // The attract mode waits for the key wait's first key; once the flight
    // is under way, the autopilot flies until the user's first input.
    if (touched && (seat_ == Seat::autopilot || !flown_))
        seat_ = Seat::user;
}

void Cockpit::flight_started()
{
    flying_ = true;
    view_known_ = false;
    flown_ = true;
    no_star_since_us_ = -1;
    stars_behind_ = false;
    // The key wait passed without the autopilot (the end of piped input
    // passes it at once): the attract mode has nothing more to wait for.
    if (seat_ == Seat::attract)
        seat_ = Seat::user;
}

void Cockpit::flight_ended()
{
    flying_ = false;
    stars_behind_ = false;
    // The flight the autopilot flew is over; another one would be the
    // user's, as the program knows nothing of it.
    seat_ = Seat::user;
}

void Cockpit::frame_shown(const unsigned char* frame, Input& input, long long now_us)
{
    if (!flying_)
        return;
    if (seat_ == Seat::autopilot) {
        // The same picture looks the same: looked at once.
        if (!view_known_)
            view_ = autopilot_look(frame);
        view_known_ = true;
        const AutopilotHands hands = autopilot_frame(pilot_, view_);
        if (hands.key != AutopilotHands::no_key)
            input.keys.push(uint8_t(hands.key));
        input.mouse.add_motion(hands.dx, hands.dy);
        return;
    }
    if (!frame_shows_no_star(frame)) {
        no_star_since_us_ = -1;
        stars_behind_ = false;
        return;
    }
    if (no_star_since_us_ < 0)
        no_star_since_us_ = now_us;
    stars_behind_ = now_us - no_star_since_us_ >= stars_behind_after_us;
}

const char* Cockpit::saying() const
{
    if (!flying_)
        return nullptr;
    if (seat_ == Seat::autopilot)
        return autopilot_saying;
    return stars_behind_ ? stars_behind_saying : nullptr;
}

}  // namespace pc
