// The host's notice in the terminal (Screen::show_notice): the bottom line
// of the terminal, kept free of the picture (pc/terminal/terminal_display),
// written there and wiped again, with the cursor and the colours left as
// they were; and the title of the terminal's window. What comes from
// outside (a path may hold any byte) cannot steer the terminal: control
// characters show as '?'.
#pragma once

#include <string>

namespace pc {

// The text as the terminal may be given it, at most columns characters:
// control characters (C0, DEL, and C1, raw or in UTF-8) as '?'; without a
// UTF-8 locale, every byte beyond ASCII as '?' too. A text too long loses
// characters from its middle ("..."), so that a path keeps its start and
// its file name.
std::string terminal_safe(const std::string& text, bool utf8, int columns);

// What writes the notice on row (1-based) of a terminal columns wide, or,
// for an empty text, wipes that row; background: what sets the colour
// behind the picture ("" the terminal's own).
std::string notice_on_row(const std::string& text, int row, int columns, bool utf8, const std::string& background);

// What sets the terminal window's title.
std::string terminal_title(const std::string& title, bool utf8);

}  // namespace pc
