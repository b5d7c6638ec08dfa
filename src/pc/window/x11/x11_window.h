// The X display and window of an SDL window, when SDL runs on X11.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace pc {

// False on any other driver.
inline bool x11_window_of(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

}  // namespace pc
