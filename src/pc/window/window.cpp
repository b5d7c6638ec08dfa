// The flight in a window (SDL2): the 320 x 200 frame shown with its 4:3 CRT
// shape, sharp bilinear scaling, keys into the key queue and the mouse into
// the mouse driver.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/capture_files.h"
#include "pc/display.h"
#include "pc/key_queue.h"
#include "pc/mouse_driver.h"
#include "pc/palette.h"
#include "pc/frame.h"
#include "pc/gif.h"
#include "pc/png.h"
#include "pc/text_console.h"
#include "pc/window/console_view.h"
#include "pc/window/sharp_scaler.h"
#include "pc/window/window_geometry.h"
#include "pc/window/window_keys.h"

namespace pc {

namespace {

// The title names the controls; the program's own texts say nothing of them.
constexpr const char* title = "talvex - mouse turns, left button faster, right button slower, Esc ends";
// How long the title tells of a screenshot saved, or not saved.
constexpr Uint64 title_note_ms = 2000;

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

bool start_video(std::string& why)
{
    // A driver named in SDL_VIDEODRIVER is the user's choice, even one that
    // shows nothing (offscreen, dummy: tests and recordings use them).
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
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
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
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
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    // SDL loaded Xlib itself; nothing more is loaded or linked for this.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib)
        return false;
    const auto query = reinterpret_cast<decltype(&XQueryExtension)>(dlsym(xlib, "XQueryExtension"));
    bool without = query != nullptr;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode, event, error;
        if (without && query(info.info.x11.display, extension, &opcode, &event, &error))
            without = false;
    }
    dlclose(xlib);
    return without;
}

class Window : public Display {
public:
    ~Window() override;

    bool open(std::string& why);

    void present(const unsigned char* frame) override;
    void pump(KeyQueue& keys, MouseDriver& mouse) override;
    void show_cursor(bool shown) override;
    bool has_mouse() const override { return true; }
    void show_console(const TextConsole& console) override;
    bool closed() const override { return closed_; }
    bool seen() const override { return !unseen_; }

    // Makes the window able to show the text console: loads its font.
    bool open_console(std::string& why);

private:
    void draw_console();
    bool make_frame_texture(std::string& why);
    bool take_surface();
    void draw();
    void draw_with_renderer();
    void draw_on_surface();
    void apply_capture();
    void toggle_full_screen();
    void save_screenshot();
    void note_in_title(const std::string& note);
    void toggle_recording();
    std::string plain_title() const;
    void track_pointer(MouseDriver& mouse, int wx, int wy);
    void window_event(const SDL_WindowEvent& e, MouseDriver& mouse);

    SDL_Window* window_ = nullptr;
    // The picture is drawn either by a renderer (the graphics processor) or
    // by the processor itself into the window's surface.
    SDL_Renderer* renderer_ = nullptr;
    bool on_surface_ = false;
    SharpScaler scaler_;
    SDL_Surface* surface_ = nullptr;  // the surface the scaler draws for
    int surface_w_ = 0, surface_h_ = 0;
    Rect surface_picture_{0, 0, 0, 0};
    SDL_Texture* frame_texture_ = nullptr;  // the frame in colour, 320 x 200
    SDL_Texture* enlarged_ = nullptr;       // the frame enlarged by whole numbers
    Prescale enlarged_scale_{0, 0};
    int max_texture_w_ = 0, max_texture_h_ = 0;
    bool video_started_ = false;

    uint32_t colours_[256];               // the palette as texture pixels
    unsigned char shown_[frame_width * frame_height] = {};  // the frame last presented
    bool drawn_ = false;                  // the window shows shown_ as it is now
    int drawn_w_ = 0, drawn_h_ = 0;       // at this output size

    // The text console, when the window shows it (TALVEX_CONSOLE=window).
    std::unique_ptr<ConsoleView> console_view_;
    const TextConsole* console_ = nullptr;
    bool text_mode_ = false;  // the console is shown, not the frame
    bool closed_ = false;     // the user closed the window showing the console
    bool unseen_ = false;     // a video driver that shows nothing
    std::vector<uint8_t> text_picture_;
    SDL_Texture* console_texture_ = nullptr;  // the scaled console, for a renderer
    int console_texture_w_ = 0, console_texture_h_ = 0;

    bool cursor_shown_ = false;  // the program's cursor
    bool focused_ = false;
    int next_screenshot_ = 1;
    GifRecording recording_;  // Ctrl+PrintScreen: the flight as talvexNNNN.gif
    int next_recording_ = 1;
    Uint64 title_reset_at_ = 0;
};

// Keeps every library loaded now (SDL's video and input backends, the GL
// driver it brought in) resident until the program ends. Unloading them at
// the window's close would gain nothing, and some keep global state that
// must outlive it: caches they free only at exit, and the memory a leak
// check must still be able to see as theirs.
int note_library(struct dl_phdr_info* info, size_t, void* names)
{
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
    return 0;
}

void keep_libraries_loaded()
{
    // Listed first: no library is opened while the list is being walked.
    std::vector<std::string> names;
    dl_iterate_phdr(note_library, &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

Window::~Window()
{
    if (video_started_) {
        keep_libraries_loaded();
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    if (enlarged_)
        SDL_DestroyTexture(enlarged_);
    if (frame_texture_)
        SDL_DestroyTexture(frame_texture_);
    if (console_texture_)
        SDL_DestroyTexture(console_texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    if (video_started_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::open(std::string& why)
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

    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        scale = default_window_scale(usable.w, usable.h);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               smallest_window_width * scale, smallest_window_height * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, smallest_window_width, smallest_window_height);

    // Without a graphics processor (drivers that show nothing, for tests and
    // recordings; an X server without direct rendering; OpenGL rasterized by
    // the processor) the picture is scaled here, where only what changed is
    // drawn again, straight into the window's shared memory. A renderer the
    // user chose with SDL_RENDER_DRIVER is used as chosen.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool unseen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    unseen_ = unseen;
    const char* chosen_renderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool renderer_chosen = chosen_renderer && *chosen_renderer;
    if (renderer_chosen || !(unseen || x_server_without_gpu(window_)))
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && !renderer_chosen && drawn_by_the_cpu_through_gl(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_ && !renderer_chosen)
        on_surface_ = take_surface();
    if (!on_surface_) {
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) {
            why = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            max_texture_w_ = info.max_texture_width;
            max_texture_h_ = info.max_texture_height;
        }
        if (!make_frame_texture(why))
            return false;
        const Rgb* vga = vga_palette8();
        for (int i = 0; i < 256; i++)
            colours_[i] = 0xFF000000u | uint32_t(vga[i].r) << 16 | uint32_t(vga[i].g) << 8 | vga[i].b;
    }

    focused_ = SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS;
    SDL_StartTextInput();
    draw();
    return true;
}

// The window's own surface, when the scaler can draw into it (32-bit pixels
// of 8-bit channels), with the palette in its format.
bool Window::take_surface()
{
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rloss || s->format->Gloss || s->format->Bloss)
        return false;
    if (s == surface_ && s->w == surface_w_ && s->h == surface_h_)
        return true;
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++)
        colours_[i] = SDL_MapRGB(s->format, vga[i].r, vga[i].g, vga[i].b);
    surface_picture_ = picture_in(s->w, s->h);
    scaler_.set_picture(surface_picture_.w, surface_picture_.h, colours_);
    drawn_ = false;
    return true;
}

bool Window::make_frame_texture(std::string& why)
{
    if (frame_texture_)
        SDL_DestroyTexture(frame_texture_);
    if (enlarged_)
        SDL_DestroyTexture(enlarged_);
    enlarged_ = nullptr;
    enlarged_scale_ = Prescale{0, 0};
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       frame_width, frame_height);
    if (!frame_texture_) {
        why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    drawn_ = false;
    return true;
}

void Window::present(const unsigned char* frame)
{
    if (text_mode_) {
        text_mode_ = false;
        drawn_ = false;
        apply_capture();
        if (title_reset_at_ == 0)
            SDL_SetWindowTitle(window_, plain_title().c_str());
    }
    if (recording_.recording()) {
        std::string why;
        if (!recording_.add(frame, why)) {
            std::fprintf(stderr, "talvex: recording stopped: %s\n", why.c_str());
            note_in_title("recording stopped: " + why);
        }
    }
    if (on_surface_) {
        // The scaler itself finds what changed.
        std::memcpy(shown_, frame, sizeof shown_);
        draw_on_surface();
        return;
    }
    if (drawn_ && std::memcmp(shown_, frame, sizeof shown_) == 0) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (w == drawn_w_ && h == drawn_h_)
            return;  // the window already shows this frame
    }
    std::memcpy(shown_, frame, sizeof shown_);
    draw();
}

void Window::draw()
{
    if (text_mode_)
        draw_console();
    else if (on_surface_)
        draw_on_surface();
    else
        draw_with_renderer();
}

void Window::draw_on_surface()
{
    // A new surface after a resize: everything is drawn again.
    if (!take_surface())
        return;
    SDL_Surface* s = surface_;
    const bool full = !drawn_;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return;
    if (full)
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    const Rect& p = surface_picture_;
    auto* origin = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(s->pixels) + size_t(p.y) * size_t(s->pitch)) + p.x;
    const Rect changed = scaler_.draw(shown_, origin, s->pitch / 4, full);
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    if (full) {
        SDL_UpdateWindowSurface(window_);
    } else if (changed.w > 0 && changed.h > 0) {
        const SDL_Rect r{p.x + changed.x, p.y + changed.y, changed.w, changed.h};
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
    drawn_ = true;
}

void Window::draw_with_renderer()
{
    if (!frame_texture_)
        return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0)
        return;
    for (int row = 0; row < frame_height; row++) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(pixels) + row * pitch);
        const unsigned char* in = shown_ + row * frame_width;
        for (int col = 0; col < frame_width; col++)
            out[col] = colours_[in[col]];
    }
    SDL_UnlockTexture(frame_texture_);

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Rect picture = picture_in(w, h);
    const Prescale scale = prescale_for(picture, max_texture_w_, max_texture_h_);
    if (!enlarged_ || scale.x != enlarged_scale_.x || scale.y != enlarged_scale_.y) {
        if (enlarged_)
            SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      frame_width * scale.x, frame_height * scale.y);
        enlarged_scale_ = scale;
        if (enlarged_)
            SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    }

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect target{picture.x, picture.y, picture.w, picture.h};
    // The black bars beside or above the picture; none when it fills all.
    const bool bars = picture.w != w || picture.h != h;
    if (enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
        // Whole-number enlargement, every frame pixel a sharp block ...
        SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        // ... then smoothly to the 4:3 picture.
        if (bars)
            SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    } else {
        // A renderer without target textures still shows the picture,
        // with plain nearest-neighbour scaling.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, frame_texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
    drawn_ = true;
    drawn_w_ = w;
    drawn_h_ = h;
}

// The pointer is captured (relative mode: hidden, motion never stops at an
// edge) while the program hides its cursor and the window has the focus.
void Window::apply_capture()
{
    const bool capture = !cursor_shown_ && focused_ && !text_mode_;
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(capture ? SDL_DISABLE : SDL_ENABLE);
}

void Window::show_cursor(bool shown)
{
    cursor_shown_ = shown;
    apply_capture();
}

void Window::toggle_full_screen()
{
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    drawn_ = false;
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
        if (title_reset_at_ == 0)
            SDL_SetWindowTitle(window_, plain_title().c_str());
    }
    draw_console();
}

// The console as a text-mode picture, scaled like the frame into the 4:3
// picture of the window.
void Window::draw_console()
{
    if (!console_ || !console_view_)
        return;
    console_view_->render(*console_, text_picture_.data());
    const Rgb grey = vga_palette8()[7];  // light grey, the text mode's own
    uint32_t greys[256];
    if (on_surface_) {
        if (!take_surface())
            return;
        SDL_Surface* s = surface_;
        for (int v = 0; v < 256; v++)
            greys[v] = SDL_MapRGB(s->format, uint8_t(grey.r * v / 255), uint8_t(grey.g * v / 255),
                                  uint8_t(grey.b * v / 255));
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
            return;
        SDL_FillRect(s, nullptr, greys[0]);
        const Rect& p = surface_picture_;
        auto* origin = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(s->pixels) + size_t(p.y) * size_t(s->pitch)) + p.x;
        scale_sharp(text_picture_.data(), text_picture_width, text_picture_height, origin, s->pitch / 4, p.w,
                    p.h, greys);
        if (SDL_MUSTLOCK(s))
            SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(window_);
        drawn_ = true;
        return;
    }
    for (int v = 0; v < 256; v++)
        greys[v] = 0xFF000000u | uint32_t(grey.r * v / 255) << 16 | uint32_t(grey.g * v / 255) << 8 |
                   uint32_t(grey.b * v / 255);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const Rect picture = picture_in(w, h);
    if (picture.w <= 0 || picture.h <= 0)
        return;
    if (!console_texture_ || console_texture_w_ != picture.w || console_texture_h_ != picture.h) {
        if (console_texture_)
            SDL_DestroyTexture(console_texture_);
        console_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             picture.w, picture.h);
        console_texture_w_ = picture.w;
        console_texture_h_ = picture.h;
        if (!console_texture_)
            return;
    }
    void* pixels;
    int pitch;
    if (SDL_LockTexture(console_texture_, nullptr, &pixels, &pitch) != 0)
        return;
    scale_sharp(text_picture_.data(), text_picture_width, text_picture_height, static_cast<uint32_t*>(pixels),
                pitch / 4, picture.w, picture.h, greys);
    SDL_UnlockTexture(console_texture_);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{picture.x, picture.y, picture.w, picture.h};
    SDL_RenderCopy(renderer_, console_texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    drawn_ = true;
}

// Writes the frame on the screen as talvexNNNN.png, the next free number,
// in the current directory, as a 4:3 screen showed it (1600 x 1200); a file
// already there is never replaced. The title tells for a while which file
// was written, or why none was.
void Window::save_screenshot()
{
    std::string png, name, why;
    if (encode_frame_png(shown_, png, why, PictureSize::screen) &&
        save_as_next_free(".", "png", png, next_screenshot_, name, why)) {
        note_in_title("saved " + name);
        return;
    }
    std::fprintf(stderr, "talvex: screenshot not saved: %s\n", why.c_str());
    note_in_title("screenshot not saved: " + why);
}

void Window::note_in_title(const std::string& note)
{
    SDL_SetWindowTitle(window_, ("talvex - " + note).c_str());
    title_reset_at_ = SDL_GetTicks64() + title_note_ms;
}

// The title without a passing note: the controls in the flight, and the
// recording under way; the name alone while the console is shown.
std::string Window::plain_title() const
{
    if (recording_.recording())
        return "talvex - recording " + recording_.path() + ", Ctrl+PrintScreen ends it";
    return text_mode_ ? "talvex" : title;
}

// Starts recording the frames shown into talvexNNNN.gif, the next free
// number in the current directory, or ends the recording under way.
void Window::toggle_recording()
{
    if (recording_.recording()) {
        const std::string name = recording_.path();
        recording_.finish();
        // Ended before the flight showed a frame: no file is left.
        note_in_title(recording_.frames() > 0 ? "saved " + name : "nothing recorded: no frame was shown");
        return;
    }
    std::string why;
    if (recording_.start_as_next_free(".", next_recording_, why)) {
        title_reset_at_ = 0;
        SDL_SetWindowTitle(window_, plain_title().c_str());
        return;
    }
    std::fprintf(stderr, "talvex: cannot record the flight: %s\n", why.c_str());
    note_in_title("not recording: " + why);
}

void Window::track_pointer(MouseDriver& mouse, int wx, int wy)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    int px, py;
    frame_pixel_at(picture_in(w, h), wx, wy, px, py);
    mouse.set_position_in_frame(px, py);
}

void Window::window_event(const SDL_WindowEvent& e, MouseDriver& mouse)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        apply_capture();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        // Buttons let go elsewhere would never be seen released.
        mouse.buttons = 0;
        apply_capture();
        break;
    default:
        // Shown, exposed, resized, moved to another screen: draw again.
        drawn_ = false;
        break;
    }
}

void Window::pump(KeyQueue& keys, MouseDriver& mouse)
{
    bool closing = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            closing = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                closing = true;
            else
                window_event(e.window, mouse);
            break;
        case SDL_KEYDOWN:
            switch (key_pressed(e.key.keysym.sym, e.key.keysym.mod, keys)) {
            case HostKey::toggle_full_screen:
                if (!e.key.repeat)
                    toggle_full_screen();
                break;
            case HostKey::screenshot:
                if (!e.key.repeat)
                    save_screenshot();
                break;
            case HostKey::record:
                if (!e.key.repeat)
                    toggle_recording();
                break;
            case HostKey::none:
                break;
            }
            break;
        case SDL_TEXTINPUT:
            text_typed(e.text.text, keys);
            break;
        case SDL_MOUSEMOTION:
            mouse.add_motion(e.motion.xrel, e.motion.yrel);
            track_pointer(mouse, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            mouse.buttons |= button_bit(e.button.button);
            track_pointer(mouse, e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            mouse.buttons &= ~button_bit(e.button.button);
            track_pointer(mouse, e.button.x, e.button.y);
            break;
        case SDL_RENDER_TARGETS_RESET:
            drawn_ = false;
            break;
        case SDL_RENDER_DEVICE_RESET:
            if (renderer_) {
                std::string why;
                make_frame_texture(why);
            }
            break;
        default:
            break;
        }
    }
    // Closing the window ends the flight the way the user would: with Esc.
    // (A close brings both a window event and a quit event: one Esc.)
    // A window that shows the console goes at once; the host ends the
    // program.
    if (closing) {
        keys.push(27);
        if (console_) {
            closed_ = true;
            SDL_HideWindow(window_);
        }
    }
    // Shown, exposed, resized: the console is drawn again.
    if (text_mode_ && !drawn_)
        draw_console();
    if (title_reset_at_ != 0 && SDL_GetTicks64() >= title_reset_at_) {
        SDL_SetWindowTitle(window_, plain_title().c_str());
        title_reset_at_ = 0;
    }
}

}  // namespace

std::unique_ptr<Display> open_window(std::string& why)
{
    auto window = std::make_unique<Window>();
    if (!window->open(why))
        return nullptr;
    return window;
}

std::unique_ptr<Display> open_console_window(std::string& why)
{
    auto window = std::make_unique<Window>();
    if (!window->open(why) || !window->open_console(why))
        return nullptr;
    return window;
}

}  // namespace pc
