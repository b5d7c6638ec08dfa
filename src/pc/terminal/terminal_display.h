// The terminal backend: the frame drawn in Braille cells on the terminal the
// program runs in, the mouse from the terminal's mouse reports.
#pragma once

#include <memory>
#include <string>

#include "pc/core/ports.h"

namespace pc {

// Takes over the terminal on standard output for the flight: its alternate
// screen, cursor hidden, mouse reports on, and its keys (with a pipe on
// standard input too: terminal::take_terminal_keys). Returns nullptr and
// says why when standard output is no terminal that can draw.
// graphics is TALVEX_TERMINAL_GRAPHICS: auto (or empty), sixel, kitty or
// braille.
std::unique_ptr<Screen> open_terminal_display(const std::string& graphics, std::string& why);

}  // namespace pc
