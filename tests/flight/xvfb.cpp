/*
 * Runs a private Xvfb server for tests and acts on its windows as a separate X client. The
 * constructor starts the server and waits for its display number; the destructor stops and reaps
 * it. The functions below each open their own connection through connect, do one job and close it,
 * with X errors counted in the shared x_errors instead of ending the process.
 */
#include "flight/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace flight {

namespace {

// Limits each wait for a byte, not the whole start.
constexpr int start_limit_ms = 15000;

}  // namespace

VirtualScreen::VirtualScreen(const std::vector<std::string>& options)
{
    int ready[2];
    if (pipe(ready) != 0) {
        why_not_ = "no pipe";
        return;
    }
    // Only the write end may pass into Xvfb, which is told its number by -displayfd.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ready[1]);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"};
    for (const std::string& option : options)
        argv.push_back(option.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        // Its own process group: a test that dies takes no X server along
        // into the next one, and stopping it reaches all of it.
        setpgid(0, 0);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    // With the parent's copy closed, a server that exits early ends the read below at once.
    // Otherwise poll would wait out its full limit.
    close(ready[1]);
    if (pid_ < 0) {
        close(ready[0]);
        why_not_ = "cannot start Xvfb";
        return;
    }
    // Xvfb writes its display number when it is ready for clients.
    std::string number;
    struct pollfd p{ready[0], POLLIN, 0};
    // Stops at the newline, at end of file, on an error or after the time limit. "99" and a
    // newline become display ":99".
    while (poll(&p, 1, start_limit_ms) > 0) {
        char c;
        const ssize_t n = read(ready[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        why_not_ = "Xvfb did not start (is it installed? scripts/deps.sh installs it)";
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Tells the destructor that nothing is left to stop.
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

std::vector<Launch::Variable> VirtualScreen::window_environment() const
{
    // The entries marked true are removed from the program's environment, so values inherited from
    // the tester's session do not reach it.
    return {
        {"DISPLAY", display_},
        {"SDL_VIDEODRIVER", "x11"},
        {"WAYLAND_DISPLAY", "", true},
        {"TALVEX_RECORD", "rec"},
        {"TALVEX_FRAME_TIMES", "", true},
        // No desktop session bus: libdbus would try to start one through
        // the X display, and loses memory when that fails.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"},
    };
}

VirtualScreen::~VirtualScreen()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Gives the server 200 * 10 ms, about two seconds, to exit on SIGTERM before it is killed.
    // Either way it is reaped and leaves no zombie.
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

namespace {

// Xlib ends the process on an error unless told otherwise.
int x_errors = 0;
int count_x_error(Display*, XErrorEvent*)
{
    x_errors++;
    return 0;
}

// Connects with errors counted, never ending the test process (which would
// leave the program and the X server behind).
Display* connect(const std::string& display)
{
    // The handler is global to Xlib. Resetting the count makes it cover this connection alone.
    XSetErrorHandler(count_x_error);
    x_errors = 0;
    return XOpenDisplay(display.c_str());
}

}  // namespace

bool grab_window(const std::string& display, unsigned long window, WindowImage& image, std::string& why)
{
    Display* d = connect(display);
    if (!d) {
        why = "cannot connect to " + display;
        return false;
    }
    XWindowAttributes a;
    XImage* x = nullptr;
    if (XGetWindowAttributes(d, window, &a))
        x = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    // Waits until the server has handled the requests, so that x_errors is complete when tested.
    // XGetImage fails with an X error when part of the window lies off the screen.
    XSync(d, False);
    if (!x || x_errors) {
        if (x)
            XDestroyImage(x);
        XCloseDisplay(d);
        why = "cannot read the window's picture (is all of it on the screen?)";
        return false;
    }
    image.width = a.width;
    image.height = a.height;
    image.pixels.resize(size_t(a.width) * size_t(a.height));
    // XGetPixel hides the image's row padding and byte order; the mask keeps the low 24 bits.
    for (int row = 0; row < a.height; row++)
        for (int col = 0; col < a.width; col++)
            image.pixels[size_t(row) * size_t(a.width) + size_t(col)] = uint32_t(XGetPixel(x, col, row)) & 0xFFFFFF;
    XDestroyImage(x);
    XCloseDisplay(d);
    return true;
}

bool pointer_grabbed(const std::string& display)
{
    Display* d = connect(display);
    if (!d)
        return false;
    // Finds out by trying: the server answers AlreadyGrabbed when another client holds the
    // pointer. If the attempt succeeds, the grab is given back at once, so that the program can
    // still take it.
    const int r = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                               None, None, CurrentTime);
    if (r == GrabSuccess)
        XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return r == AlreadyGrabbed;
}

bool set_focus(const std::string& display, unsigned long window)
{
    Display* d = connect(display);
    if (!d)
        return false;
    // With window 0 the focus goes to None, and key presses are discarded until a new focus is
    // set.
    XSetInputFocus(d, window ? Window(window) : None, RevertToNone, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool close_window(const std::string& display, unsigned long window, std::string& why)
{
    Display* d = connect(display);
    if (!d) {
        why = "cannot connect to " + display;
        return false;
    }
    XEvent e;
    std::memset(&e, 0, sizeof e);
    // This is the message a window manager sends for its close button. It asks the program to
    // close the window itself, so its normal shutdown can run.
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    const Status sent = XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    if (!sent) {
        why = "the close request could not be sent";
        return false;
    }
    return true;
}

}  // namespace flight
