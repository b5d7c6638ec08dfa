// The flight in a window (SDL2): the 320 x 200 frame shown with its 4:3 CRT
// shape and sharp bilinear scaling (pc/window/painter.h), keys into the
// keyboard buffer, the mouse into the mouse driver, gamepads as keys, mouse
// buttons and a steady steer (pc/window/gamepads.h), the host's keys and
// a closed window handed to the PC.
#include "pc/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/text_console.h"
#include "pc/window/paint/console_view.h"
#include "pc/window/gamepads.h"
#include "pc/window/paint/notice_line.h"
#include "pc/window/paint/renderer_painter.h"
#include "pc/window/sdl_video.h"
#include "pc/window/paint/surface_painter.h"
#include "pc/window/window_geometry.h"
#include "pc/window/window_keys.h"
#include "pc/window/x11/x11_events.h"

namespace pc {

static_assert(text_picture_width == console_picture_width && text_picture_height == console_picture_height,
              "the console's picture is the size the PC takes");

namespace {

// The title until the PC gives one.
constexpr const char* first_title = "talvex";

class Window : public Screen {
public:
    ~Window() override;

    bool open(std::string& why);
    // Draws into the screensaver's window (0: the root window) instead.
    bool open_screensaver(unsigned long window_id, std::string& why);
    // Makes the window able to show the text console: loads its font.
    bool open_console(std::string& why);

    void present(const FrameUpdate& frame) override;
    void pump(Input& input) override;
    void show_console(const TextConsole& console) override;
    void set_title(const std::string& title) override
    {
        if (!foreign_)  // another's window keeps its title
            SDL_SetWindowTitle(window_, title.c_str());
    }
    void show_notice(const std::string& text) override;
    bool console_picture(unsigned char* brightness) override;
    void toggle_full_screen() override;
    bool seen() const override { return !unseen_; }
    // The surface painter paints only around the pixels that changed, from
    // the frame before.
    bool draws_from_before() const override { return !unseen_ && painter_ && painter_->draws_from_before(); }
    void show_cursor(bool shown) override;

private:
    bool start(std::string& why);
    bool finish_opening(std::string& why);
    bool choose_painter(std::string& why);
    void draw_console();
    void apply_capture();
    void track_pointer(Input& input, int wx, int wy);
    void window_event(const SDL_WindowEvent& e, Input& input);
    bool pads_count() const;
    void read_pads(Input& input);
    bool pump_whole();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Painter> painter_;
    NoticeLine notice_;  // the host's notice over the picture
    bool video_started_ = false;
    bool unseen_ = false;   // a video driver that shows nothing
    bool foreign_ = false;  // the screensaver's window, or the root: not ours
    bool drawn_ = false;    // the window shows what it should, whole

    // The text console, when the window shows it (TALVEX_CONSOLE=window).
    std::unique_ptr<ConsoleView> console_view_;
    const TextConsole* console_ = nullptr;
    std::vector<uint8_t> text_picture_;
    bool text_mode_ = false;  // the console is shown, not the frame

    bool cursor_shown_ = false;  // the program's cursor
    bool focused_ = false;
    unsigned mouse_buttons_ = 0;  // the mouse's buttons held, as the driver's bits

    Gamepads pads_;
    bool pads_in_background_ = false;  // SDL's hint lets them count without the focus

    X11Events x11_events_;  // the X server's events, looked for without SDL's pump
    Uint64 whole_pump_ms_ = 0;  // when SDL's pump ran last
};

Window::~Window()
{
    if (video_started_) {
        keep_libraries_loaded();
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    pads_.close();
    painter_.reset();
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    if (video_started_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::start(std::string& why)
{
    // Ctrl+C and the termination signals stay with the host, which puts the
    // terminal back before the program ends.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The program paces itself (a fixed wait after every frame): presenting
    // must never wait for the screen.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "1");
    // The window's own surface (ours, or the one SDL's software renderer
    // draws into) is shared memory with the X server, never a texture of an
    // OpenGL renderer made for it: that would load the very OpenGL driver
    // the surface is there to spare.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!start_video(why))
        return false;
    video_started_ = true;
    return true;
}

bool Window::open(std::string& why)
{
    if (!start(why))
        return false;
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        scale = default_window_scale(usable.w, usable.h);
    window_ = SDL_CreateWindow(first_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               smallest_window_width * scale, smallest_window_height * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, smallest_window_width, smallest_window_height);
    return finish_opening(why);
}

// A screensaver draws where it is told, and is a screensaver: the desktop's
// own screensaver may start over it (SDL holds it off for the windows it
// makes, which is right while the user flies).
bool Window::open_screensaver(unsigned long window_id, std::string& why)
{
    // Before SDL's video starts, which otherwise suspends the screensaver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!start(why))
        return false;
    SDL_EnableScreenSaver();
    foreign_ = true;
    if (window_id == 0 && (window_id = x11_root_window(why)) == 0) {
        why = "cannot draw on the root window: " + why;
        return false;
    }
    // A window that is not there (or cannot be drawn in) would be an X
    // error inside SDL, which Xlib's own handler ends the program on.
    if (!x11_window_usable(window_id, why))
        return false;
    expect_foreign_window(window_id);
    window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(uintptr_t(window_id)));
    if (foreign_window_gone()) {
        why = "the window " + std::to_string(window_id) + " went before it could be drawn in";
        return false;
    }
    if (!window_) {
        why = "cannot draw in the window " + std::to_string(window_id) + ": " + SDL_GetError();
        return false;
    }
    watch_foreign_window(window_);
    return finish_opening(why);
}

bool Window::finish_opening(std::string& why)
{
    unseen_ = video_shows_nothing();
    pads_in_background_ = SDL_GetHintBoolean(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, SDL_FALSE);
    if (!unseen_)
        x11_events_.open(window_);
    if (!choose_painter(why))
        return false;
    focused_ = SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS;
    SDL_StartTextInput();
    // Black until the PC gives it something to show.
    static const unsigned char black[frame_bytes] = {};
    static const bool all_rows[frame_height] = {};
    painter_->paint_frame(FrameUpdate{black, black, all_rows, 0, frame_height, true}, true);
    drawn_ = true;
    return true;
}

// Without a graphics processor (drivers that show nothing, for tests and
// recordings; an X server without direct rendering; OpenGL rasterized by the
// processor) the picture is scaled here, where only what changed is painted
// again, straight into the window's shared memory. A renderer the user chose
// with SDL_RENDER_DRIVER is used as chosen.
bool Window::choose_painter(std::string& why)
{
    const char* chosen_renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool renderer_chosen = chosen_renderer && *chosen_renderer;
    if (!foreign_ && (renderer_chosen || !(unseen_ || x_server_without_gpu(window_))))
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && !renderer_chosen && drawn_by_the_cpu_through_gl(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_ && !renderer_chosen) {
        auto surface = std::make_unique<SurfacePainter>(window_);
        if (surface->usable()) {
            painter_ = std::move(surface);
            painter_->set_notice(&notice_);
            return true;
        }
    }
    if (!renderer_)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    auto painter = std::make_unique<RendererPainter>(renderer_);
    if (!painter->start(why))
        return false;
    painter_ = std::move(painter);
    painter_->set_notice(&notice_);
    return true;
}

void Window::present(const FrameUpdate& frame)
{
    if (text_mode_) {
        text_mode_ = false;
        drawn_ = false;
        apply_capture();
    }
    // A window nobody sees (SDL's offscreen and dummy drivers) is not
    // painted: the captures and recordings are made from the frame itself.
    if (unseen_)
        return;
    painter_->paint_frame(frame, !drawn_ || frame.all);
    drawn_ = true;
}

// The pointer is captured (relative mode: hidden, motion never stops at an
// edge) while the program hides its cursor and the window has the focus.
// The motion the change itself brings (the pointer warped into or out of
// the window) is no motion of the user's.
void Window::apply_capture()
{
    const bool capture = !cursor_shown_ && focused_ && !text_mode_ && !foreign_;
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
}

void Window::show_cursor(bool shown)
{
    cursor_shown_ = shown;
    apply_capture();
}

void Window::toggle_full_screen()
{
    if (foreign_)
        return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    drawn_ = false;
}

// The notice is laid over the picture by the painter: the next present
// paints whole, and the console (which is painted when it changes) at once.
// The screensaver's window shows none: nobody is there to read it.
void Window::show_notice(const std::string& text)
{
    if (foreign_ || text == notice_.text())
        return;
    notice_.set_text(text);
    drawn_ = false;
    if (text_mode_)
        draw_console();
}

bool Window::open_console(std::string& why)
{
    console_view_ = std::make_unique<ConsoleView>();
    text_picture_.assign(size_t(text_picture_width) * text_picture_height, 0);
    return console_view_->open(why);
}

void Window::show_console(const TextConsole& console)
{
    console_ = &console;
    if (!text_mode_) {
        text_mode_ = true;
        apply_capture();
    }
    draw_console();
}

// The console as a text-mode picture, scaled like the frame.
void Window::draw_console()
{
    if (!console_ || !console_view_)
        return;
    console_view_->render(*console_, text_picture_.data());
    if (!unseen_)
        painter_->paint_console(text_picture_.data());
    drawn_ = true;
}

// The console's picture as last drawn: what the window shows.
bool Window::console_picture(unsigned char* brightness)
{
    if (!text_mode_ || !console_ || !console_view_)
        return false;
    std::memcpy(brightness, text_picture_.data(), text_picture_.size());
    return true;
}

void Window::track_pointer(Input& input, int wx, int wy)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    int px, py;
    frame_pixel_at(picture_in(w, h), wx, wy, px, py);
    input.mouse.set_position_in_frame(px, py);
}

void Window::window_event(const SDL_WindowEvent& e, Input& input)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        apply_capture();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        // Buttons let go elsewhere would never be seen released, and the
        // arrow keys neither.
        mouse_buttons_ = 0;
        input.arrows_held = 0;
        apply_capture();
        break;
    default:
        // Shown, exposed, resized, moved to another screen: draw again.
        drawn_ = false;
        break;
    }
}

// Gamepads count while the window has the focus, as the mouse does. (SDL
// itself takes no presses without it, unless its hint
// SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS asks for them: then they count.)
bool Window::pads_count() const
{
    return focused_ || pads_in_background_;
}

// SDL's event pump asks the X server for events twice over and looks for
// gamepads plugged in every time: a dozen system calls, several microseconds
// a frame. It runs when the server sent something (one look at the
// connection tells), while a gamepad is open (it reads them), and at least
// every 100 ms for what SDL does in its own time (a change of focus it held
// back, gamepads plugged in, the desktop's screensaver kept off); otherwise
// the events SDL holds already are taken without it. The screensaver's
// window brings no input, only a new size, an exposure or its end: those
// wait for the 100 ms.
bool Window::pump_whole()
{
    constexpr Uint64 longest_without_ms = 100;
    const Uint64 now = SDL_GetTicks64();
    if (x11_events_.is_open() && pads_.open_count() == 0 && now - whole_pump_ms_ < longest_without_ms &&
        (foreign_ || !x11_events_.anything_came()))
        return false;
    whole_pump_ms_ = now;
    return true;
}

// What the gamepads hold now, joined to the mouse's buttons.
void Window::read_pads(Input& input)
{
    const Gamepads::Held held = pads_count() && !text_mode_ ? pads_.held() : Gamepads::Held{};
    input.steer_x = held.steer_x;
    input.steer_y = held.steer_y;
    input.mouse.buttons = mouse_buttons_ | held.mouse_buttons;
}

// The arrow key's bit for turning without a mouse; 0 for other keys.
unsigned arrow_bit(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LEFT: return arrow::left;
    case SDLK_RIGHT: return arrow::right;
    case SDLK_UP: return arrow::up;
    case SDLK_DOWN: return arrow::down;
    default: return 0;
    }
}

void Window::pump(Input& input)
{
    // SDL's drivers that show nothing have no keyboard, mouse or window
    // manager, and their window never has the focus: no event of theirs is
    // anybody's input, and looking for one every frame would only cost the
    // frame. Only gamepads told by SDL's own hint to count without the focus
    // could be (SDL's virtual ones, in tests).
    if (unseen_ && !pads_in_background_)
        return;
    // Nobody plays the screensaver with a gamepad.
    if (!pads_.started() && !foreign_)
        pads_.start();
    bool closing = false;
    KeyQueue decoded;
    SDL_Event e;
    const bool whole = pump_whole();
    while (whole ? SDL_PollEvent(&e) : SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
        case SDL_QUIT:
            closing = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                closing = true;
            else
                window_event(e.window, input);
            break;
        case SDL_KEYDOWN: {
            const HostKey host = key_pressed(e.key.keysym.sym, e.key.keysym.mod, decoded);
            if (host != HostKey::none && !e.key.repeat)
                input.host_key(host);
            input.arrows_held |= arrow_bit(e.key.keysym.sym);
            break;
        }
        case SDL_KEYUP:
            input.arrows_held &= ~arrow_bit(e.key.keysym.sym);
            break;
        case SDL_TEXTINPUT:
            text_typed(e.text.text, decoded);
            break;
        // The mouse counts only while the window has the focus, as the
        // mouse of a PC counted only for the program in front.
        case SDL_MOUSEMOTION:
            if (!focused_)
                break;
            input.mouse.add_motion(e.motion.xrel, e.motion.yrel);
            track_pointer(input, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (!focused_)
                break;
            mouse_buttons_ |= button_bit(e.button.button);
            track_pointer(input, e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            mouse_buttons_ &= ~button_bit(e.button.button);
            track_pointer(input, e.button.x, e.button.y);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            pads_.added(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            pads_.removed(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            pads_.button_pressed(e.cbutton, pads_count(), text_mode_, decoded);
            break;
        case SDL_CONTROLLERAXISMOTION:
            pads_.trigger_moved(e.caxis, pads_count(), text_mode_, decoded);
            break;
        case SDL_RENDER_TARGETS_RESET:
            drawn_ = false;
            break;
        case SDL_RENDER_DEVICE_RESET:
            painter_->device_reset();
            drawn_ = false;
            break;
        default:
            break;
        }
        take_decoded(decoded, input.keys);
    }
    read_pads(input);
    // Another's window that its owner destroyed is closed as well.
    if (foreign_ && foreign_window_gone())
        closing = true;
    // A close brings both a window event and a quit event: one close. A
    // window that shows the console goes at once; the PC ends the program.
    if (closing) {
        input.screen_closed = true;
        if (console_)
            SDL_HideWindow(window_);
    }
    // Shown, exposed, resized: the console is drawn again.
    if (text_mode_ && !drawn_)
        draw_console();
}

}  // namespace

std::unique_ptr<Screen> open_window(std::string& why)
{
    auto window = std::make_unique<Window>();
    if (!window->open(why))
        return nullptr;
    return window;
}

std::unique_ptr<Screen> open_screensaver_window(unsigned long window_id, std::string& why)
{
    auto window = std::make_unique<Window>();
    if (!window->open_screensaver(window_id, why))
        return nullptr;
    return window;
}

std::unique_ptr<Screen> open_console_window(std::string& why)
{
    auto window = std::make_unique<Window>();
    if (!window->open(why) || !window->open_console(why))
        return nullptr;
    return window;
}

}  // namespace pc
