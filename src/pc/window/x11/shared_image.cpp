#include "pc/window/x11/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "pc/window/x11/x11_calls.h"
#include "pc/window/x11/x11_window.h"

namespace pc {

namespace {

// Whether the server refused the memory: it tells only by an error, which
// comes after a round trip. Other errors go on to the handler before.
bool attach_refused = false;
int shm_opcode = 0;
XErrorHandler handler_before = nullptr;

int note_attach_error(Display* display, XErrorEvent* error)
{
    constexpr unsigned char shm_attach_request = 1;  // X_ShmAttach
    if (error->request_code == shm_opcode && error->minor_code == shm_attach_request) {
        attach_refused = true;
        return 0;
    }
    return handler_before ? handler_before(display, error) : 0;
}

constexpr int native_byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;

}  // namespace

bool SharedImage::open(SDL_Window* window, int w, int h)
{
    close();
    SDL_SysWMinfo info;
    if (w <= 0 || h <= 0 || !x11_window_of(window, info))
        return false;
    const X11Calls* x = x11_calls();
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    if (!x || !x->shm_query_extension(display))
        return false;
    XWindowAttributes attributes;
    // (SDL makes its windows DirectColor where it can, for gamma ramps, with
    // a colour map that passes the pixels through as TrueColor would.)
    if (!x->get_window_attributes(display, xwindow, &attributes) || attributes.depth != 24 ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
        return false;
    XImage* image = x->shm_create_image(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                        &segment_, unsigned(w), unsigned(h));
    if (!image)
        return false;
    const auto give_up = [&] {
        image->data = nullptr;  // not the image's own: XDestroyImage would free it
        XDestroyImage(image);
        segment_ = XShmSegmentInfo{};
        return false;
    };
    if (image->bits_per_pixel != 32 || image->byte_order != native_byte_order)
        return give_up();
    segment_.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    if (segment_.shmid < 0)
        return give_up();
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    const bool mapped = segment_.shmaddr != reinterpret_cast<char*>(-1);
    int opcode, event, error;
    bool attached = false;
    if (mapped && x->query_extension(display, "MIT-SHM", &opcode, &event, &error)) {
        shm_opcode = opcode;
        attach_refused = false;
        handler_before = x->set_error_handler(note_attach_error);
        attached = x->shm_attach(display, &segment_) && (x->sync(display, False), !attach_refused);
        x->set_error_handler(handler_before);
    }
    // Marked for removal at once: it goes with the last process to let go
    // of it, whatever way this one ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (mapped)
            shmdt(segment_.shmaddr);
        return give_up();
    }
    image->data = segment_.shmaddr;
    display_ = display;
    window_ = xwindow;
    image_ = image;
    gc_ = x->create_gc(display, xwindow, 0, nullptr);
    being_read_ = false;
    surface_ = SDL_CreateRGBSurfaceFrom(image->data, w, h, 32, image->bytes_per_line, Uint32(attributes.visual->red_mask),
                                        Uint32(attributes.visual->green_mask), Uint32(attributes.visual->blue_mask), 0);
    if (!surface_) {
        close();
        return false;
    }
    return true;
}

void SharedImage::close()
{
    if (!image_)
        return;
    const X11Calls* x = x11_calls();
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
    x->free_gc(display_, gc_);
    x->shm_detach(display_, &segment_);
    // The server lets go of the memory before it is unmapped here.
    x->sync(display_, False);
    shmdt(segment_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = XShmSegmentInfo{};
    display_ = nullptr;
    being_read_ = false;
}

// The server answers requests in order: anything it sent after the last
// put (its completion event, say) shows that the put was done.
bool SharedImage::read_already() const
{
    return long(LastKnownRequestProcessed(display_) - last_put_) >= 0;
}

void SharedImage::wait_until_read()
{
    if (!being_read_)
        return;
    const X11Calls* x = x11_calls();
    if (!read_already())
        x->events_queued(display_, QueuedAfterReading);
    if (!read_already())
        x->sync(display_, False);
    being_read_ = false;
}

void SharedImage::put_one(const SDL_Rect& r, bool tell_when_read)
{
    last_put_ = NextRequest(display_);
    x11_calls()->shm_put_image(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h),
                               tell_when_read ? True : False);
}

void SharedImage::put(const SDL_Rect* rects, int count)
{
    if (!image_)
        return;
    const SDL_Rect whole{0, 0, surface_->w, surface_->h};
    // Only the last rectangle asks for the server's word that it was read:
    // the server does the requests in order.
    SDL_Rect held{}, clipped;
    bool holding = false;
    for (int i = 0; i < count; i++) {
        if (!SDL_IntersectRect(&rects[i], &whole, &clipped))
            continue;
        if (holding)
            put_one(held, false);
        held = clipped;
        holding = true;
    }
    if (holding) {
        put_one(held, true);
        being_read_ = true;
    }
    x11_calls()->flush(display_);
}

}  // namespace pc
