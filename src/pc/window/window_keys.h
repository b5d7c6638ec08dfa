// The window's keyboard as a DOS program reads it: typed characters from
// text input (so keyboard layouts work), the other keys from key presses,
// extended keys as 0 and their BIOS scan code. A few keys belong to the host
// and never reach the queue.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

#include "pc/input/host_key.h"
#include "pc/input/key_queue.h"

namespace pc {

// A key press (also an auto-repeated one): queues the codes of keys that
// text input does not deliver (Enter, Backspace, Tab, Esc, Ctrl+letter,
// extended keys) and tells which host key it was.
HostKey key_pressed(SDL_Keycode key, uint16_t modifiers, KeyQueue& keys);

// Typed text (UTF-8): every character below 256 is queued as its code;
// others have no code on this keyboard and are dropped, as is malformed text.
void text_typed(const char* utf8, KeyQueue& keys);

// The driver's button bit (bit 0 left, bit 1 right, bit 2 middle) of an SDL
// mouse button; 0 for other buttons.
unsigned button_bit(uint8_t sdl_button);

}  // namespace pc
