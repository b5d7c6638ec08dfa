// Windows' keyboard as a DOS program reads it, for the window and the
// console alike: typed characters (WM_CHAR, a console's key event) as their
// code, the other keys by their virtual-key code, extended keys as 0 and
// their BIOS scan code. A few keys belong to the host and never reach the
// queue.
#pragma once

#include <cstdint>

#include "pc/input/host_key.h"
#include "pc/input/key_queue.h"

namespace pc {

struct KeyModifiers {
    bool ctrl = false, alt = false, shift = false;
};

// A key press (also an auto-repeated one) by virtual-key code: queues the
// codes of keys that bring no character (the arrows, the editing and
// function keys) and tells which host key it was. Keys that bring a
// character (Enter, Tab, Esc, Ctrl+letter among them) come as characters.
HostKey virtual_key_pressed(unsigned vk, KeyModifiers modifiers, KeyQueue& keys);

// A typed character (UTF-16 code unit): below 256 it is queued as its code;
// others (and the halves of a surrogate pair) have no code on this keyboard.
void character_typed(unsigned utf16, KeyQueue& keys);

// Whether a character was already taken as a key press and is not to be
// queued again: Alt+Enter's Enter (the host's), Shift+Tab's tab (an
// extended key of its own), both of which Windows also sends as characters.
bool taken_as_key(unsigned utf16, KeyModifiers modifiers);

}  // namespace pc
