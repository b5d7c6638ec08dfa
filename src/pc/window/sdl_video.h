// Starting SDL's video for the window, and what the window needs to know of
// the machine it draws on: whether a graphics processor draws its pictures.
#pragma once

#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace pc {

// Starts SDL's video on a desktop that is there: X11 (DISPLAY) or Wayland
// (WAYLAND_DISPLAY), or the driver SDL_VIDEODRIVER names. SDL's own fallback
// to drivers that show nothing is not taken, so a flight is never run unseen
// by mistake. On failure says why. On X11 a connection to the server that
// breaks (the server went away) ends the program through the function given
// to on_display_lost.
bool start_video(std::string& why);

// What ends the program when the X server goes away under the window: Xlib
// cannot go on then (and its own ending prints its own words, at times
// twice, and gives status 1, as a normal end would). end is given one line
// that says what happened; it must not return. Without one, the line goes
// to standard error and the program ends with status 2.
using DisplayLost = void (*)(const char* why);
void on_display_lost(DisplayLost end);

// The root window of the X display SDL's video runs on (x11 only); 0, with
// why, when there is none.
unsigned long x11_root_window(std::string& why);

// Whether the X window of that ID can be drawn in (X11 only; true on any
// other driver, which has its own say): a window that is there, and not an
// InputOnly one. Asked on a connection of its own, with the X server's
// errors taken as answers, not as the end of the program. False, with why.
bool x11_window_usable(unsigned long window_id, std::string& why);

// Watches the window someone else made, that SDL draws in (X11 only): its
// size and exposures reach SDL as its own windows' do, and when its owner
// destroys it, the X server's errors about it are no end of the program,
// only a sign that the window is gone (foreign_window_gone).
void watch_foreign_window(SDL_Window* window);
// The same, before SDL takes the window: should it go meanwhile, the
// errors about it only mark it gone.
void expect_foreign_window(unsigned long window_id);
bool foreign_window_gone();

// Whether the current driver shows nothing (offscreen, dummy: scripts and
// tests choose them).
bool video_shows_nothing();

// Whether the window's X server certainly has no graphics processor to
// draw with (Xvfb, Xvnc, a server over the network).
bool x_server_without_gpu(SDL_Window* window);

// Whether the renderer is OpenGL rasterized in software (Mesa's llvmpipe,
// softpipe, swrast). False when the user chose a renderer.
bool drawn_by_the_cpu_through_gl(SDL_Renderer* renderer);

// Keeps every library loaded now (SDL's video and input backends, the GL
// driver it brought in) resident until the program ends.
void keep_libraries_loaded();

}  // namespace pc
