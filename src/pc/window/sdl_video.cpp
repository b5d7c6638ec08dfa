#include "pc/window/sdl_video.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/config/shown.h"
#include "pc/window/x11/x11_functions.h"
#include "pc/window/x11/x11_window.h"

namespace pc {

namespace {

// The desktops a window can open on, in SDL's order, with the variable that
// shows the desktop is there. Left alone, SDL would fall back to drawing
// nowhere, and the flight would run unseen. (A text console without a
// desktop is the terminal's case; SDL_VIDEODRIVER=KMSDRM still asks SDL to
// take the whole screen.)
struct VideoDriver {
    const char* name;
    const char* display_variable;
};
constexpr VideoDriver video_drivers[] = {
    {"x11", "DISPLAY"},
    {"wayland", "WAYLAND_DISPLAY"},
};

DisplayLost display_lost = nullptr;

bool video_driver_is(const char* name)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, name) == 0;
}

// Xlib's function of that name, from the Xlib that SDL's X11 video loaded
// itself (nothing more is loaded or linked for it, and SDL keeps it loaded);
// nullptr on any other video driver.
template <class Function>
Function* xlib_function(const char* name)
{
    return video_driver_is("x11") ? loaded_x11_function<Function>("libX11.so.6", name) : nullptr;
}


// Xlib's handler for a broken connection: it must not return (Xlib would
// end the program itself).
int connection_broken(Display* display)
{
    const std::string why = shown(std::string("lost the connection to the X server ") +
                                  (display ? DisplayString(display) : "") + ": the window is gone");
    if (display_lost)
        display_lost(why.c_str());
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    _exit(2);
}

// Puts connection_broken in place of Xlib's own handler, once SDL has
// started on X11.
void handle_broken_connection()
{
    if (const auto set_handler = xlib_function<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler"))
        set_handler(connection_broken);
}

// The window someone else made for us to draw in (a screensaver's), and
// whether the X server has said it is gone; Xlib's handler before ours.
unsigned long watched_window = 0;
volatile bool watched_window_gone = false;
XErrorHandler earlier_error_handler = nullptr;

// Xlib's handler for an error the server reports: one that names the window
// we were given as no longer there (its owner destroyed it, as XScreenSaver
// may before it signals its hack) only marks it gone; every other error goes
// to the handler that was there before.
int error_reported(Display* display, XErrorEvent* error)
{
    constexpr unsigned char bad_window = 3, bad_drawable = 9;  // the protocol's error codes
    if (watched_window != 0 && error->resourceid == watched_window &&
        (error->error_code == bad_window || error->error_code == bad_drawable)) {
        watched_window_gone = true;
        return 0;
    }
    return earlier_error_handler ? earlier_error_handler(display, error) : 0;
}

}  // namespace

void on_display_lost(DisplayLost end) { display_lost = end; }

void expect_foreign_window(unsigned long window_id)
{
    const auto set_handler = xlib_function<decltype(XSetErrorHandler)>("XSetErrorHandler");
    if (!set_handler)
        return;
    watched_window = window_id;
    watched_window_gone = false;
    const XErrorHandler earlier = set_handler(error_reported);
    if (earlier != error_reported)
        earlier_error_handler = earlier;
}

void watch_foreign_window(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11_window_of(window, info))
        return;
    const auto select_input = xlib_function<decltype(XSelectInput)>("XSelectInput");
    expect_foreign_window(info.info.x11.window);
    // SDL asks for no events of a window it did not make: without its
    // configure and expose events it would go on drawing at the size it
    // found, and leave uncovered parts black. (Other clients' masks on the
    // window are their own: the owner's input stays the owner's.)
    if (select_input)
        select_input(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
}

bool foreign_window_gone() { return watched_window_gone; }

bool start_video(std::string& why)
{
    // A driver named in SDL_VIDEODRIVER is the user's choice, even one that
    // shows nothing (offscreen, dummy: tests and recordings use them).
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            handle_broken_connection();
            return true;
        }
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    std::string failures;
    for (const VideoDriver& driver : video_drivers) {
        const char* value = SDL_getenv(driver.display_variable);
        if (!value || !*value)
            continue;
        // Above an empty SDL_VIDEODRIVER, which SDL would take as "any".
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.name, SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            handle_broken_connection();
            return true;
        }
        failures += std::string(failures.empty() ? "" : "; ") + driver.name + " on " + value + ": " +
                    SDL_GetError();
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    why = "cannot open a window: " +
          (failures.empty() ? std::string("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)")
                            : failures);
    return false;
}

// Whether the renderer is OpenGL rasterized in software (Mesa's llvmpipe,
// softpipe, swrast). Left alone when the user chose a renderer.
bool drawn_by_the_cpu_through_gl(SDL_Renderer* renderer)
{
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (chosen && *chosen)
        return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string)
        return false;
    constexpr unsigned gl_renderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (!name)
        return false;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, software))
            return true;
    return false;
}

// Whether the window's X server certainly has no graphics processor to
// draw with: it offers none of the extensions a direct-rendering OpenGL
// driver needs (DRI3, DRI2) nor NVIDIA's own. Xvfb, Xvnc and a server over the
// network are such servers; there OpenGL would be Mesa's rasterizer on the
// processor (llvmpipe), whose libraries alone take some 50 MB. Asked before
// any renderer is made: a few round trips to the server. Anything but X11,
// and anything uncertain, counts as having one.
bool x_server_without_gpu(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11_window_of(window, info))
        return false;
    const auto query = xlib_function<decltype(XQueryExtension)>("XQueryExtension");
    bool without = query != nullptr;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode, event, error;
        if (without && query(info.info.x11.display, extension, &opcode, &event, &error))
            without = false;
    }
    return without;
}

namespace {

// The error the X server reported while a window was asked after (0 none).
int asked_error = 0;

int note_asked_error(Display*, XErrorEvent* error)
{
    asked_error = error->error_code;
    return 0;
}

}  // namespace

bool x11_window_usable(unsigned long window_id, std::string& why)
{
    const auto open = xlib_function<decltype(XOpenDisplay)>("XOpenDisplay");
    const auto close = xlib_function<decltype(XCloseDisplay)>("XCloseDisplay");
    const auto set_handler = xlib_function<decltype(XSetErrorHandler)>("XSetErrorHandler");
    const auto attributes_of = xlib_function<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
    const auto sync = xlib_function<decltype(XSync)>("XSync");
    if (!open || !close || !set_handler || !attributes_of || !sync)
        return true;  // not X11: SDL says what it finds
    Display* display = open(nullptr);
    if (!display)
        return true;  // SDL's own connection says why
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window_id);
    asked_error = 0;
    const XErrorHandler earlier = set_handler(note_asked_error);
    XWindowAttributes attributes;
    const bool answered = attributes_of(display, Window(window_id), &attributes) != 0;
    sync(display, False);
    set_handler(earlier);
    close(display);
    if (!answered || asked_error != 0) {
        why = std::string("there is no window ") + id + " to draw in (destroyed, never made, or not a window)";
        return false;
    }
    if (attributes.c_class == InputOnly) {
        why = std::string("the window ") + id + " is an InputOnly window: nothing can be drawn in it";
        return false;
    }
    return true;
}

unsigned long x11_root_window(std::string& why)
{
    if (!video_driver_is("x11")) {
        const char* driver = SDL_GetCurrentVideoDriver();
        why = std::string("the root window is X11's, and SDL's video driver is ") + (driver ? driver : "none");
        return 0;
    }
    // A connection of our own asks for the root.
    const auto open = xlib_function<decltype(XOpenDisplay)>("XOpenDisplay");
    const auto root_of = xlib_function<decltype(XDefaultRootWindow)>("XDefaultRootWindow");
    const auto close = xlib_function<decltype(XCloseDisplay)>("XCloseDisplay");
    if (!open || !root_of || !close) {
        why = "Xlib is not loaded";
        return 0;
    }
    unsigned long root = 0;
    if (Display* display = open(nullptr)) {
        root = root_of(display);
        close(display);
    } else {
        why = "cannot open the X display to find its root window";
    }
    return root;
}

bool video_shows_nothing()
{
    return video_driver_is("offscreen") || video_driver_is("dummy");
}

namespace {

int note_library(struct dl_phdr_info* info, size_t, void* names)
{
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
    return 0;
}

}  // namespace

// Keeps every library loaded now resident until the program ends. Unloading
// them at the window's close would gain nothing, and some keep global state
// that must outlive it: caches they free only at exit, and the memory a leak
// check must still be able to see as theirs.
void keep_libraries_loaded()
{
    // Listed first: no library is opened while the list is being walked.
    std::vector<std::string> names;
    dl_iterate_phdr(note_library, &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace pc
