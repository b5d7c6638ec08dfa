// The 256-colour set of xterm and the terminals that copy it, for terminals
// without 24-bit colour.
#pragma once

#include "pc/core/palette.h"

namespace pc {

// The colour of an xterm colour number 16..255: the 6 x 6 x 6 cube and the
// grey ramp. (0..15 are the terminal's own themed colours.)
Rgb xterm_colour(int index);

// The colour number 16..255 nearest to c (the themed first sixteen are never
// chosen, as their colours are not known).
int nearest_xterm_colour(Rgb c);

// For a terminal of 16 colours (the Linux console): the ANSI colour number
// 1..15 nearest to c (1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, 8..15 their bright forms), each taken as the VGA text colour it
// stands for. Black is never chosen, so that a lit dot never vanishes on the
// black behind the picture.
int nearest_ansi_colour(Rgb c);

}  // namespace pc
