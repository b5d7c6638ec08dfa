// The window backend (SDL2): the flight, and with TALVEX_CONSOLE=window the
// text console too, in a window of its own.
#pragma once

#include <memory>
#include <string>

#include "pc/core/ports.h"

namespace pc {

// Opens a window for the flight; nullptr, with why, when none opens.
std::unique_ptr<Screen> open_window(std::string& why);

// The screensaver's screen: the flight drawn into a window someone else made
// (XScreenSaver's, named by its X window ID), or on the root window when
// window_id is 0. It takes no input, never takes the pointer, leaves the
// window's title alone and does not hold the desktop's screensaver off.
std::unique_ptr<Screen> open_screensaver_window(unsigned long window_id, std::string& why);

// Opens a window that shows the text console as well as the flight (it
// loads the console's font); nullptr, with why, when it cannot.
std::unique_ptr<Screen> open_console_window(std::string& why);

}  // namespace pc
