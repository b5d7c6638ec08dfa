// What a gamepad does in the window, in SDL's game controller terms (the
// standard layout: A the lower face button, Start, the shoulders, the
// triggers, the left stick), as the page's gamepad does it: the left stick
// turns and tilts at up to the arrow keys' rate, the right trigger or
// shoulder is the left mouse button (faster), the left ones the right button
// (slower), A is space (stop), Start is Esc (end), and any button passes the
// key wait.
#pragma once

#include <SDL_gamecontroller.h>

#include <cstdint>

namespace pc {

// Enter: what any button is while the console waits for a key.
constexpr uint8_t pad_console_key = 13;

// A button or a trigger, and what it does in the flight.
struct PadControl {
    enum class Kind { button, trigger };
    Kind kind;
    int id;                 // an SDL_GameControllerButton, or the trigger's SDL_GameControllerAxis
    uint8_t flight_key;     // the key it is pressed (0: none)
    unsigned mouse_button;  // the mouse driver's button bit it holds (0: none)
};

// The controls that do something in the flight; every other button only
// passes the key wait.
extern const PadControl pad_controls[];
extern const int pad_control_count;

// The control a button or a trigger is; nullptr for the others.
const PadControl* pad_button(int sdl_button);
const PadControl* pad_trigger(int sdl_axis);

// A trigger is pulled more than half way.
bool trigger_pulled(int16_t value);

// The left stick's deflection (SDL's -32768..32767, x right, y toward the
// user) as a steering rate for the PC (Input::steer_x, steer_y): nothing
// inside the dead zone (0.15 of full deflection, as on the page), then
// rising to 1 at full deflection, along the stick.
struct Steer {
    float x = 0, y = 0;
};
Steer stick_steer(int16_t x, int16_t y);

}  // namespace pc
