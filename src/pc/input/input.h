// What the sources of input hand the PC: keystrokes into the keyboard
// buffer, motion and buttons into the mouse driver, the host's own keys, and
// the user closing the screen. Every source is read once a frame, into this.
#pragma once

#include <cstdint>

#include "pc/input/host_key.h"
#include "pc/input/key_buffer.h"
#include "pc/input/key_queue.h"
#include "pc/input/mouse_driver.h"

namespace pc {

// Arrow keys held down, for turning without a mouse (window and page).
namespace arrow {
constexpr unsigned left = 1, right = 2, up = 4, down = 8;
}  // namespace arrow

struct Input {
    KeyBuffer keys;
    MouseDriver mouse;

    // Host keys pressed since the core last looked (a few at most: more in
    // one frame are dropped).
    static constexpr int most_host_keys = 4;
    HostKey host_keys[most_host_keys] = {};
    int host_key_count = 0;

    // The arrow keys held now (arrow::left | ...), where the source can tell
    // when a key is let go.
    unsigned arrows_held = 0;

    // A steady turn and tilt asked for now, each -1..1 of the arrow keys'
    // rate (a gamepad's stick): positive x turns right, positive y tilts up,
    // as the mouse moved right and toward the user does. Added to the arrow
    // keys held, and held to -1..1 again.
    float steer_x = 0, steer_y = 0;

    // The user closed the window (or the page's run): the core answers with
    // Esc, once.
    bool screen_closed = false;

    void host_key(HostKey key)
    {
        if (host_key_count < most_host_keys)
            host_keys[host_key_count++] = key;
    }
};

// Moves the codes a decoder produced (a 0 and the code after it make one
// extended key) into the keyboard buffer, as long as it has room.
inline void take_decoded(KeyQueue& decoded, KeyBuffer& keys)
{
    while (!decoded.empty()) {
        const int code = decoded.pop();
        if (code == 0 && !decoded.empty())
            keys.push_extended(uint8_t(decoded.pop()));
        else
            keys.push(uint8_t(code));
    }
}

}  // namespace pc
