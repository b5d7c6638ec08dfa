// A PC for unit tests: the console is a string, the keys a queue the test
// fills, the mouse driver answers what the test chooses, and the frame is a
// plain array the test reads.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/dos/pc.h"

namespace pc_double {

struct Call {
    int number;  // interrupt number
    REGS in;     // registers as the program passed them
};

struct State {
    std::string console;   // everything printed
    int clears = 0;        // clrscr() calls
    std::deque<int> keys;  // what getch() returns; empty: 13
    int delays = 0;        // delay() calls
    unsigned delayed_ms = 0;
    std::vector<Call> calls;
    // Answers INT 33h; unset: no driver (registers returned unchanged).
    std::function<void(REGS&)> mouse_driver;
    // Called in every delay(), as the host acts while the frame is shown.
    std::function<void()> on_delay;
};

State& state();

// Clears the state and the frame.
void reset();

}  // namespace pc_double
