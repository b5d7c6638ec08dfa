// A virtual X server for flights in a real window: Xvfb on a display number
// it picks itself, stopped when the object goes; and what the tests do to
// the window from outside (close it as a window manager's close button does).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flight/process.h"

namespace flight {

class VirtualScreen {
public:
    // With more of Xvfb's options (say "-extension", "MIT-SHM": a server
    // without that extension).
    explicit VirtualScreen(const std::vector<std::string>& options = {});
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool started() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& why_not() const { return why_not_; }

    // The variables that put a flight in a real window on this screen,
    // recording its frames in the directory "rec", with no frame times.
    std::vector<Launch::Variable> window_environment() const;

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_not_;
};

// What the window shows: 0xRRGGBB per pixel, rows top first.
struct WindowImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
bool grab_window(const std::string& display, unsigned long window, WindowImage& image, std::string& why);

// Whether some client holds the pointer grabbed (a grab of our own fails).
bool pointer_grabbed(const std::string& display);

// Gives the keyboard focus to the window, or to no window (0).
bool set_focus(const std::string& display, unsigned long window);

// Asks the window to close (WM_DELETE_WINDOW, what a close button sends).
bool close_window(const std::string& display, unsigned long window, std::string& why);

}  // namespace flight
