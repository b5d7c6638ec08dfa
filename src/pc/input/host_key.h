// Keys the host keeps for itself: they never reach the program's key buffer
// (no DOS program saw them either).
#pragma once

namespace pc {

enum class HostKey {
    none,
    full_screen,  // Alt+Enter
    screenshot,   // PrintScreen, or Ctrl+F5 where the desktop takes PrintScreen
    record,       // Ctrl+PrintScreen, Ctrl+F6, or Ctrl+Shift/Alt+F5: start or stop a GIF recording
};

// The keys a window tells the host's keys by, whatever its system names
// them.
enum class WindowKeyName { other, enter, print_screen, f5, f6 };

// Which of the host's keys a key pressed in a window is. PrintScreen takes
// a picture; with Ctrl it starts or stops a recording. Desktops often keep
// PrintScreen for themselves: Ctrl+F5 takes the picture and Ctrl+F6
// records, as in a terminal (kitty keeps Ctrl+Shift+F5 for itself);
// Ctrl+Shift+F5 and Ctrl+Alt+F5 (as DOSBox users know it, where an X server
// leaves it) record too. Alt+Enter toggles full screen.
constexpr HostKey host_key_of(WindowKeyName key, bool ctrl, bool alt, bool shift)
{
    switch (key) {
    case WindowKeyName::enter:
        return alt ? HostKey::full_screen : HostKey::none;
    case WindowKeyName::print_screen:
        return ctrl ? HostKey::record : HostKey::screenshot;
    case WindowKeyName::f5:
        return !ctrl ? HostKey::none : alt || shift ? HostKey::record : HostKey::screenshot;
    case WindowKeyName::f6:
        return ctrl ? HostKey::record : HostKey::none;
    default:
        return HostKey::none;
    }
}

}  // namespace pc
