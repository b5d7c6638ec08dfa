// The 256-colour set of xterm and the terminals that copy it, for terminals
// without 24-bit colour.
#pragma once

#include "pc/palette.h"

namespace pc {

// The colour of an xterm colour number 16..255: the 6 x 6 x 6 cube and the
// grey ramp. (0..15 are the terminal's own themed colours.)
Rgb xterm_colour(int index);

// The colour number 16..255 nearest to c (the themed first sixteen are never
// chosen, as their colours are not known).
int nearest_xterm_colour(Rgb c);

}  // namespace pc
