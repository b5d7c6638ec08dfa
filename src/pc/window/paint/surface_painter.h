// Painting on the processor, straight into the window's shared memory with
// the X server: for windows without a graphics processor (Xvfb, a remote
// display, OpenGL rasterized in software) and for drivers that show nothing.
// Between frames only the picture around the pixels that changed is painted
// again and handed on. On X11 the memory is the painter's own where it can
// be (pc/window/x11/shared_image.h), otherwise SDL's window surface.
#pragma once

#include <SDL.h>

#include <vector>

#include "pc/window/paint/notice_line.h"
#include "pc/window/paint/painter.h"
#include "pc/window/paint/sharp_scaler.h"
#include "pc/window/x11/shared_image.h"

namespace pc {

class SurfacePainter : public Painter {
public:
    explicit SurfacePainter(SDL_Window* window) : window_(window) {}

    // Whether the window's surface can be painted this way (32-bit pixels of
    // 8-bit channels).
    bool usable() { return take_surface(); }

    void paint_frame(const FrameUpdate& frame, bool all) override;
    void paint_console(const uint8_t* picture) override;
    bool draws_from_before() const override { return true; }

private:
    // The window's surface now (a new one after a resize); false when it
    // cannot be painted.
    bool take_surface();
    SDL_Surface* shared_surface();
    // Shows the rectangles of the surface (nullptr: all of it).
    void show(const SDL_Rect* rects, int count);
    uint32_t* picture_origin() const;
    Rect lay_notice();

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    Rect picture_{0, 0, 0, 0};
    uint32_t colours_[256] = {};  // the palette in the surface's format
    uint32_t greys_[256] = {};    // the console's brightness, 0 black to light grey
    SharpScaler frame_scaler_;
    SharpScaler console_scaler_;
    std::vector<SDL_Rect> rects_;  // the window's rectangles to update
    bool fresh_ = true;  // a new surface: paint everything
    NoticeOverlay overlay_;  // the notice as laid over the surface
    SharedImage shared_;
    bool shared_usable_ = true;  // not refused yet
};

}  // namespace pc
