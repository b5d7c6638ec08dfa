// The gamepads plugged into the window's machine, as SDL's game controllers:
// started at the window's first look for input (not to delay the first
// frame), plugged in and out at any time, read as pc/window/gamepad_map.h
// says.
#pragma once

#include <SDL.h>

#include "pc/input/key_queue.h"
#include "pc/window/gamepad_map.h"

namespace pc {

class Gamepads {
public:
    Gamepads() = default;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;
    ~Gamepads() { close(); }

    // SDL's game controllers start at the first look for input, so that the
    // first frame shows as soon as it would without them. Those plugged in
    // already arrive as "added" at once, like those plugged in later.
    void start();
    bool started() const { return started_; }
    int open_count() const { return count_; }
    void close();

    void added(int device_index);
    void removed(SDL_JoystickID id);

    // A button pressed or a trigger moved: any passes the key wait (the
    // console shown), in the flight A and Start are keys. Nothing while they
    // do not count (the window without the focus).
    void button_pressed(const SDL_ControllerButtonEvent& e, bool count, bool console, KeyQueue& decoded);
    void trigger_moved(const SDL_ControllerAxisEvent& e, bool count, bool console, KeyQueue& decoded);

    // What they hold now, in the flight: the left sticks steer (together no
    // faster than one), the triggers and shoulders hold mouse buttons.
    struct Held {
        float steer_x = 0, steer_y = 0;
        unsigned mouse_buttons = 0;
    };
    Held held() const;

private:
    // Gamepads plugged in at once; more are left alone.
    static constexpr int most = 8;
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        bool pulled[SDL_CONTROLLER_AXIS_MAX] = {};  // the triggers, as last seen
    };
    Pad* pad(SDL_JoystickID id);
    void pressed(const PadControl* control, bool count, bool console, KeyQueue& decoded);

    bool started_ = false;
    bool usable_ = false;
    Pad pads_[most];
    int count_ = 0;
};

}  // namespace pc
