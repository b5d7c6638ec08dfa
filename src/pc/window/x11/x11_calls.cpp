/*
 * Fills one table of function pointers from the Xlib and Xext copies already loaded, and hands it
 * out whole or not at all. The first call to x11_calls does the lookups and its answer is kept,
 * nullptr included, so that call must come after SDL's X11 video has started.
 */
#include "pc/window/x11/x11_calls.h"

#include "pc/window/x11/x11_functions.h"

namespace pc {

namespace {

// Function is deduced from the table's field, so the compiler cannot notice a name string that
// belongs to another function.
template <class Function>
void look_up(Function*& function, const char* library, const char* name, bool& all)
{
    function = loaded_x11_function<Function>(library, name);
    all = all && function != nullptr;
}

}  // namespace

const X11Calls* x11_calls()
{
    static X11Calls calls;
    static const bool all = [] {
        constexpr const char* xlib = "libX11.so.6";
        constexpr const char* xext = "libXext.so.6";
        bool found = true;
        look_up(calls.get_window_attributes, xlib, "XGetWindowAttributes", found);
        look_up(calls.create_gc, xlib, "XCreateGC", found);
        look_up(calls.free_gc, xlib, "XFreeGC", found);
        look_up(calls.sync, xlib, "XSync", found);
        look_up(calls.flush, xlib, "XFlush", found);
        look_up(calls.set_error_handler, xlib, "XSetErrorHandler", found);
        look_up(calls.query_extension, xlib, "XQueryExtension", found);
        look_up(calls.events_queued, xlib, "XEventsQueued", found);
        look_up(calls.peek_event, xlib, "XPeekEvent", found);
        look_up(calls.next_event, xlib, "XNextEvent", found);
        look_up(calls.shm_query_extension, xext, "XShmQueryExtension", found);
        look_up(calls.shm_get_event_base, xext, "XShmGetEventBase", found);
        look_up(calls.shm_create_image, xext, "XShmCreateImage", found);
        look_up(calls.shm_attach, xext, "XShmAttach", found);
        look_up(calls.shm_detach, xext, "XShmDetach", found);
        look_up(calls.shm_put_image, xext, "XShmPutImage", found);
        return found;
    }();
    // One missing function withholds the whole table, so callers test this pointer and not the
    // single fields.
    return all ? &calls : nullptr;
}

}  // namespace pc
