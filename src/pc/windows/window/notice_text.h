// The letters of the host's notice on Windows: the line drawn by GDI in
// white on black, as the coverage the window lays over its picture
// (notice_overlay.h), centred at the bottom of a picture of w x h pixels,
// as tall as a text row of the VGA's (a 25th of the picture). A line too
// long for the picture loses its middle (a path keeps its start and its
// file name).
#pragma once

#include <string>

#include "pc/window/paint/notice_overlay.h"

namespace pc {

// The notice's picture; coverage empty when there is no text.
NoticePicture notice_text(const std::string& text, int w, int h);

}  // namespace pc
