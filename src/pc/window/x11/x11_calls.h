// The Xlib and MIT-SHM calls the window makes itself, beside SDL: painting
// into memory shared with the X server, and looking for the server's events
// without SDL's whole event pump.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace pc {

struct X11Calls {
    decltype(XGetWindowAttributes)* get_window_attributes;
    decltype(XCreateGC)* create_gc;
    decltype(XFreeGC)* free_gc;
    decltype(XSync)* sync;
    decltype(XFlush)* flush;
    decltype(XSetErrorHandler)* set_error_handler;
    decltype(XQueryExtension)* query_extension;
    decltype(XEventsQueued)* events_queued;
    decltype(XPeekEvent)* peek_event;
    decltype(XNextEvent)* next_event;
    decltype(XShmQueryExtension)* shm_query_extension;
    decltype(XShmGetEventBase)* shm_get_event_base;
    decltype(XShmCreateImage)* shm_create_image;
    decltype(XShmAttach)* shm_attach;
    decltype(XShmDetach)* shm_detach;
    decltype(XShmPutImage)* shm_put_image;
};

// The calls, from the libraries SDL's X11 video loaded; nullptr unless every
// one of them is there (SDL runs on another driver, or without MIT-SHM).
const X11Calls* x11_calls();

}  // namespace pc
