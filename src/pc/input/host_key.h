// Keys the host keeps for itself: they never reach the program's key buffer
// (no DOS program saw them either).
#pragma once

namespace pc {

enum class HostKey {
    none,
    full_screen,  // Alt+Enter
    screenshot,   // PrintScreen, or Ctrl+F5 where the desktop takes PrintScreen
    record,       // Ctrl+PrintScreen, or Ctrl+Alt+F5: start or stop a GIF recording
};

}  // namespace pc
