/*
 * Keeps the open controllers packed in the first count_ slots of pads_ and turns them into input
 * in two ways. Presses arrive as events and push at most one key each into the caller's queue,
 * while held() reads sticks, triggers and buttons afresh at each call. Opening goes by device
 * index, but later events name a pad by its instance id, and those from a pad that is not open are
 * ignored.
 */
#include "pc/window/gamepads.h"

#include <algorithm>

namespace pc {

void Gamepads::start()
{
    started_ = true;
    usable_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void Gamepads::close()
{
    for (int i = 0; i < count_; i++)
        SDL_GameControllerClose(pads_[i].controller);
    count_ = 0;
    if (usable_)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    usable_ = false;
}

Gamepads::Pad* Gamepads::pad(SDL_JoystickID id)
{
    for (int i = 0; i < count_; i++)
        if (pads_[i].id == id)
            return &pads_[i];
    return nullptr;
}

void Gamepads::added(int device_index)
{
    // SDL can announce a controller that is open already; the id test keeps it from taking a
    // second slot.
    if (count_ == most || pad(SDL_JoystickGetDeviceInstanceID(device_index)))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller)
        return;
    Pad& p = pads_[count_++];
    p = Pad{};
    p.controller = controller;
    p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void Gamepads::removed(SDL_JoystickID id)
{
    Pad* p = pad(id);
    if (!p)
        return;
    // The last pad moves into the gap, so removing slot 0 of three leaves slot 2's pad in slot 0:
    // a Pad pointer does not outlast this call.
    SDL_GameControllerClose(p->controller);
    *p = pads_[--count_];
    pads_[count_] = Pad{};
}

void Gamepads::pressed(const PadControl* control, bool count, bool console, KeyQueue& decoded)
{
    if (!count)
        return;
    const uint8_t key = console ? pad_console_key : control ? control->flight_key : 0;
    if (key != 0)
        decoded.push(key);
}

void Gamepads::button_pressed(const SDL_ControllerButtonEvent& e, bool count, bool console, KeyQueue& decoded)
{
    if (pad(e.which))
        pressed(pad_button(e.button), count, console, decoded);
}

void Gamepads::trigger_moved(const SDL_ControllerAxisEvent& e, bool count, bool console, KeyQueue& decoded)
{
    Pad* p = pad(e.which);
    const PadControl* trigger = pad_trigger(e.axis);
    if (!p || !trigger)
        return;
    const bool pulled = trigger_pulled(e.value);
    if (pulled && !p->pulled[e.axis])
        pressed(trigger, count, console, decoded);
    // Stored even when presses do not count, so a trigger pulled without the focus and still held
    // later sends no late key.
    p->pulled[e.axis] = pulled;
}

Gamepads::Held Gamepads::held() const
{
    float x = 0, y = 0;
    unsigned buttons = 0;
    for (int i = 0; i < count_; i++) {
        SDL_GameController* c = pads_[i].controller;
        const Steer s = stick_steer(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        x += s.x;
        y += s.y;
        for (int k = 0; k < pad_control_count; k++) {
            const PadControl& control = pad_controls[k];
            const bool held = control.kind == PadControl::Kind::button
                                  ? SDL_GameControllerGetButton(c, SDL_GameControllerButton(control.id)) != 0
                                  : trigger_pulled(SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(control.id)));
            if (held)
                buttons |= control.mouse_button;
        }
    }
    // Two sticks at 0.7 and 0.6 add up to 1.3, which is cut to 1.
    return {std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f), buttons};
}

}  // namespace pc
