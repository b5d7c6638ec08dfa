// Whether the X server sent the window's connection anything that SDL's
// event pump would take: nothing came is seen with one look at the
// connection, and the completions of shared pictures (shared_image.h) are
// passed over here.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

namespace pc {

class X11Events {
public:
    // For the X11 window; false on any other driver.
    bool open(SDL_Window* window);
    bool is_open() const { return display_ != nullptr; }

    bool anything_came();

private:
    Display* display_ = nullptr;
    int completion_type_ = -1;
};

}  // namespace pc
