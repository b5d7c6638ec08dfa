// What the terminal can show of the Braille picture: how many colours, and
// whether Braille characters at all. Told by the environment: NO_COLOR,
// COLORTERM, TERM and the locale.
#pragma once

#include "pc/terminal/braille/braille.h"
#include "pc/terminal/braille/cell_screen.h"

namespace pc {

struct TerminalLook {
    ColourDepth depth = ColourDepth::xterm256;
    Glyphs glyphs = Glyphs::braille;

    bool operator==(const TerminalLook&) const = default;
};

// The look for these values of NO_COLOR, COLORTERM and TERM (nullptr when
// not set), in a locale whose characters are UTF-8 or not:
// - NO_COLOR set to anything but "": no colour at all (https://no-color.org);
// - COLORTERM=truecolor or 24bit, or TERM=*-direct: 24-bit colour;
// - the text consoles and what copies them (TERM=linux, vt100, vt220, ...,
//   ansi, cons25): 16 colours, and ASCII dots, as their fonts have no
//   Braille; TERM=*-16color or *-8color: 16 colours;
// - TERM=*-mono or *-m: no colour;
// - otherwise xterm's 256;
// and ASCII dots wherever the locale is not UTF-8.
TerminalLook terminal_look(const char* no_color, const char* colorterm, const char* term, bool utf8_locale);

// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) takes its
// characters as UTF-8; the C locale does not. A locale that is not
// installed is judged by its name.
bool locale_is_utf8();

}  // namespace pc
