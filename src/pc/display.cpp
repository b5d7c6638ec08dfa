#include "pc/display.h"

#include <cstdlib>
#include <cstring>

#include "pc/terminal/terminal_display.h"

namespace pc {

// TALVEX_DISPLAY=window or =terminal chooses; otherwise the window, and the
// terminal when no window can be opened and standard output is a terminal.
std::unique_ptr<Display> open_display(std::string& why)
{
    const char* choice = std::getenv("TALVEX_DISPLAY");
    if (choice && std::strcmp(choice, "terminal") == 0)
        return open_terminal_display(why);
    if (choice && std::strcmp(choice, "window") == 0)
        return open_window(why);
    if (choice && *choice) {
        why = std::string("TALVEX_DISPLAY is \"") + choice + "\"; it can be window or terminal";
        return nullptr;
    }
    std::string window_why;
    if (auto window = open_window(window_why))
        return window;
    std::string terminal_why;
    if (auto terminal = open_terminal_display(terminal_why))
        return terminal;
    why = window_why + ", and " + terminal_why;
    return nullptr;
}

}  // namespace pc
