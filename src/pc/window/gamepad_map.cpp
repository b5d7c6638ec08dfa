/*
 * Translates gamepad input into the flight's keys, mouse buttons and steering rates. Buttons and
 * triggers are looked up in one table, while the stick is computed by stick_steer; nothing here
 * keeps state between calls.
 */
#include "pc/window/gamepad_map.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

constexpr unsigned left_button = 1, right_button = 2;  // the mouse driver's bits
constexpr uint8_t space = 32, esc = 27;

// How far the stick may lean and still do nothing, of full deflection.
constexpr float dead_zone = 0.15f;

}  // namespace

const PadControl pad_controls[] = {
    {PadControl::Kind::button, SDL_CONTROLLER_BUTTON_A, space, 0},
    {PadControl::Kind::button, SDL_CONTROLLER_BUTTON_START, esc, 0},
    {PadControl::Kind::button, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, left_button},
    {PadControl::Kind::button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, right_button},
    {PadControl::Kind::trigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, left_button},
    {PadControl::Kind::trigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, right_button},
};
const int pad_control_count = int(sizeof pad_controls / sizeof pad_controls[0]);

namespace {

// The kind must match as well as the id, because SDL numbers buttons and axes separately: Back and
// the left trigger are both 4.
const PadControl* find_control(PadControl::Kind kind, int id)
{
    for (const PadControl& c : pad_controls)
        if (c.kind == kind && c.id == id)
            return &c;
    return nullptr;
}

}  // namespace

const PadControl* pad_button(int sdl_button) { return find_control(PadControl::Kind::button, sdl_button); }

const PadControl* pad_trigger(int sdl_axis) { return find_control(PadControl::Kind::trigger, sdl_axis); }

// 32767 / 2 is 16383, so 16384 is the first value that counts as pulled.
bool trigger_pulled(int16_t value) { return value > SDL_JOYSTICK_AXIS_MAX / 2; }

Steer stick_steer(int16_t x, int16_t y)
{
    // -32768 is one step further than full: it counts as full.
    const float fx = std::max(-1.0f, float(x) / SDL_JOYSTICK_AXIS_MAX);
    const float fy = std::max(-1.0f, float(y) / SDL_JOYSTICK_AXIS_MAX);
    const float deflection = std::hypot(fx, fy);
    // This return also keeps a centred stick from dividing by zero below.
    if (deflection <= dead_zone)
        return {};
    // Half deflection along x gives (0.5 - 0.15) / 0.85, about 0.41; a full diagonal is capped to
    // length 1, about 0.71 on each axis.
    const float scale = std::min(1.0f, (deflection - dead_zone) / (1.0f - dead_zone)) / deflection;
    return {fx * scale, fy * scale};
}

}  // namespace pc
