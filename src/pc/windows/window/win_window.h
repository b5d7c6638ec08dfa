// The flight in a Win32 window: the 320 x 200 frame (or the text console)
// at its 4:3 shape, sharp-scaled by the processor (pc/window/paint/
// sharp_scaler.h) and copied to the window by GDI; keys into the keyboard
// buffer, raw mouse counts into the mouse driver while the window has the
// focus, the host's keys and a closed window handed to the PC. The same
// window is the screensaver's, full screen over every monitor or inside the
// preview window Windows gives it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pc/core/ports.h"

namespace pc {

enum class WindowKind {
    flight,   // a window of its own, resizable, Alt+Enter full screen
    console,  // the same, showing the text console too (TALVEX_CONSOLE=window)
    saver,    // the screensaver (/s): over every monitor, ended by the user
    preview,  // the screensaver's preview (/p HWND): a child of that window
};

// Opens a window of that kind (preview: inside parent); nullptr, with why,
// when none opens.
std::unique_ptr<Screen> open_win_window(WindowKind kind, HWND parent, std::string& why);

}  // namespace pc
