/*
 * Looks for X events in the cheapest order: Xlib's queue, then a poll of the socket, then a read.
 * anything_came needs an open that returned true, which sets the display and shows that x11_calls
 * gives a table.
 */
#include "pc/window/x11/x11_events.h"

#include <poll.h>

#include "pc/window/x11/x11_calls.h"
#include "pc/window/x11/x11_window.h"

namespace pc {

bool X11Events::open(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11_window_of(window, info))
        return false;
    const X11Calls* x = x11_calls();
    if (!x)
        return false;
    display_ = info.info.x11.display;
    // Event types are positive, so -1 matches none and no event is dropped.
    completion_type_ = x->shm_query_extension(display_) ? x->shm_get_event_base(display_) + ShmCompletion : -1;
    return true;
}

bool X11Events::anything_came()
{
    const X11Calls* x = x11_calls();
    // Events Xlib has already read no longer show on the socket, so the queue is asked first.
    if (x->events_queued(display_, QueuedAlready) == 0) {
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        const int ready = poll(&connection, 1, 0);
        if (ready == 0)
            return false;
        // An error, or the connection closed: for Xlib's own reading in
        // SDL's pump to find out.
        if (ready < 0 || (connection.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return true;
        if (x->events_queued(display_, QueuedAfterReading) == 0)
            return false;  // an answer to a request, no event
    }
    XEvent event;
    while (x->events_queued(display_, QueuedAlready) > 0) {
        x->peek_event(display_, &event);
        if (event.type != completion_type_)
            return true;
        // Removes only the completion just peeked at; any other event stays queued for SDL.
        x->next_event(display_, &event);
    }
    return false;
}

}  // namespace pc
