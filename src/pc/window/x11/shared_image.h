// The window's picture in memory shared with its X server (MIT-SHM), handed
// over without waiting for the server. SDL's own window surface waits for a
// round trip to the server after every copy (XSync): the process sleeps
// until the server has copied, and wakes again, every frame. Here the server
// says when it has read the picture with an event of its own (ShmCompletion),
// which is in by the time the next frame is painted; only when it is not,
// the painting waits for it.
//
// Not for a server on another machine (it has no share of this memory) nor
// for a window whose pixels are not 32 bits of 8-bit channels: SDL's surface
// paints those.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace pc {

class SharedImage {
public:
    SharedImage() = default;
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
    ~SharedImage() { close(); }

    // Made for the X11 window at w x h pixels; false when it cannot be.
    bool open(SDL_Window* window, int w, int h);
    void close();

    bool is_open() const { return image_ != nullptr; }
    int width() const { return surface_ ? surface_->w : 0; }
    int height() const { return surface_ ? surface_->h : 0; }

    // The picture's pixels as a surface, in the window's own format.
    SDL_Surface* surface() const { return surface_; }

    // Returns once the server has read what was handed over last: the
    // picture may be painted again.
    void wait_until_read();

    // Hands the rectangles of the picture over to be shown, and returns at
    // once.
    void put(const SDL_Rect* rects, int count);

private:
    bool read_already() const;
    void put_one(const SDL_Rect& r, bool tell_when_read);

    Display* display_ = nullptr;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    SDL_Surface* surface_ = nullptr;
    unsigned long last_put_ = 0;  // the request that handed over the last rectangle
    bool being_read_ = false;     // the server may not have read it yet
};

}  // namespace pc
