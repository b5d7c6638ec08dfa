// The screensaver's settings dialog (/c): the autopilot's seed and the
// catalogue's folder, checked as the host checks its settings, and kept.
#pragma once

#include <windows.h>

namespace pc {

// Shows the dialog over owner (may be null) until OK or Cancel; OK keeps
// the settings. Returns 0, or 1 when they could not be kept.
int run_saver_dialog(HWND owner);

}  // namespace pc
