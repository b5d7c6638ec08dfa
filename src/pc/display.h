// Where the mode 13h frame is shown and where the flight's input comes from:
// a window, or the terminal itself. The host opens one on the switch
// to mode 13h and closes it on the switch back to text mode.
#pragma once

#include <memory>
#include <string>

namespace pc {

class KeyQueue;
struct MouseDriver;
class TextConsole;

class Display {
public:
    virtual ~Display() = default;

    // Shows the 320 x 200 frame of palette indices.
    virtual void present(const unsigned char* frame) = 0;

    // Takes in pending input: key codes into the queue; motion, buttons and
    // position into the mouse driver.
    virtual void pump(KeyQueue& keys, MouseDriver& mouse) = 0;

    // The program showed (true) or hid (false) the mouse cursor. Hidden, the
    // pointer is captured so that motion never stops at an edge.
    virtual void show_cursor(bool shown) = 0;

    // Whether a mouse can be used here (the driver's reset reports it).
    virtual bool has_mouse() const = 0;

    // Shows the text console instead of the frame, until the next present()
    // (TALVEX_CONSOLE=window); the console must outlive the display. The
    // pointer is free while the console is shown.
    virtual void show_console(const TextConsole& console) { (void)console; }

    // Whether the user has closed the window that shows the console (it is
    // hidden then; the host ends the program the way Esc would).
    virtual bool closed() const { return false; }

    // Whether anyone can see it and type into it: not so for SDL's drivers
    // that show nothing (offscreen, dummy), used by scripts and tests.
    virtual bool seen() const { return true; }
};

// Opens the display for the flight; on failure returns nullptr and says why.
std::unique_ptr<Display> open_display(std::string& why);

// The SDL window backend.
std::unique_ptr<Display> open_window(std::string& why);

// The SDL window for the text console as well as the frame (with its font).
std::unique_ptr<Display> open_console_window(std::string& why);

}  // namespace pc
