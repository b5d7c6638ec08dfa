// The window draws with GDI: the processor scales the frame (the one sharp
// scaler every window of the PC uses) into a 32-bit picture of the window's
// size, and SetDIBitsToDevice copies it 1:1. GDI needs no device, works in
// a child window (the screensaver's preview), over remote desktops and
// under Wine alike, and the copy is not where the time goes; a graphics
// processor's filtering would be a second rule of scaling.
#include "pc/windows/window/win_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/core/palette.h"
#include "pc/core/text_console.h"
#include "pc/window/paint/sharp_scaler.h"
#include "pc/window/window_geometry.h"
#include "pc/windows/window/console_font.h"
#include "pc/windows/window/notice_text.h"
#include "pc/windows/window/pixel_bitmap.h"
#include "pc/windows/window/win_keys.h"
#include "pc/windows/window/win_text.h"

namespace pc {

namespace {

constexpr wchar_t window_class[] = L"talvex";

// The screensaver ends on a mouse move of more than this many pixels (a
// desk's tremor is not a user).
constexpr int saver_move_pixels = 4;

bool running_under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class WinWindow : public Screen {
public:
    ~WinWindow() override;
    bool open(WindowKind kind, HWND parent, std::string& why);

    void present(const FrameUpdate& frame) override;
    void pump(Input& input) override;
    bool draws_from_before() const override { return true; }
    void show_console(const TextConsole& console) override;
    void set_title(const std::string& title) override;
    bool console_picture(unsigned char* brightness) override;
    void toggle_full_screen() override;
    void show_cursor(bool shown) override;
    void show_notice(const std::string& text) override;

    LRESULT message(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

private:
    bool saver() const { return kind_ == WindowKind::saver || kind_ == WindowKind::preview; }
    void resized();
    void paint(HDC dc, bool all);
    void lay_notice();
    void apply_capture();
    void raw_input(LPARAM l);
    void user_acted();
    KeyModifiers modifiers() const;

    WindowKind kind_ = WindowKind::flight;
    HWND hwnd_ = nullptr;
    HWND parent_ = nullptr;
    Input* input_ = nullptr;  // while pump takes messages in
    Input pending_;           // the state a message sent between pumps leaves (nobody reads it)
    bool closed_ = false;

    int client_w_ = 0, client_h_ = 0;
    Rect picture_ = {0, 0, 0, 0};
    std::vector<uint32_t> pixels_;  // the picture, picture_.w x picture_.h
    BITMAPINFO info_ = {};
    uint32_t colours_[256] = {};
    uint32_t greys_[256] = {};
    SharpScaler frame_scaler_, console_scaler_;
    bool scaled_all_ = true;  // the picture must be drawn whole again

    bool showing_console_ = false;
    std::unique_ptr<ConsoleFont> font_;
    std::vector<uint8_t> console_;  // the console's picture, as last shown
    std::vector<uint8_t> frame_;    // the frame as last presented
    bool have_frame_ = false;

    // The host's notice over the picture (never in the frame): its text,
    // its letters as made for the picture's size, and what it covers.
    std::string notice_;
    NoticePicture notice_picture_;
    Rect notice_made_for_ = {0, 0, 0, 0};
    bool notice_changed_ = false;
    NoticeOverlay overlay_;

    bool focused_ = false;
    bool snapshot_pressed_ = false;  // PrintScreen's press was told (not only its release)
    bool cursor_hidden_ = false;
    bool full_screen_ = false;
    WINDOWPLACEMENT placement_ = {};
    LONG_PTR style_ = 0;
    // Wine reports the first raw motion after the pointer is taken as the
    // pointer's whole distance from the window's corner: that one is no
    // motion of the user's.
    const bool wine_ = running_under_wine();
    bool captured_ = false;
    bool first_raw_pending_ = false;
    POINT saver_start_ = {0, 0};
    bool saver_start_known_ = false;
};

WinWindow* window_of(HWND hwnd) { return reinterpret_cast<WinWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK window_procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    if (WinWindow* window = window_of(hwnd))
        return window->message(hwnd, msg, w, l);
    return DefWindowProcW(hwnd, msg, w, l);
}

bool register_class()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = window_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.hbrBackground = nullptr;
    c.lpszClassName = window_class;
    registered = RegisterClassExW(&c) != 0;
    return registered;
}

}  // namespace

bool WinWindow::open(WindowKind kind, HWND parent, std::string& why)
{
    kind_ = kind;
    parent_ = parent;
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++) {
        colours_[i] = uint32_t(vga[i].r) << 16 | uint32_t(vga[i].g) << 8 | vga[i].b;
        const Rgb g = console_grey(i);
        greys_[i] = uint32_t(g.r) << 16 | uint32_t(g.g) << 8 | g.b;
    }
    if (!register_class()) {
        why = "cannot register the window's class: " + system_error(GetLastError());
        return false;
    }
    DWORD style = WS_OVERLAPPEDWINDOW, ex_style = 0;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = 0, h = 0;
    switch (kind) {
    case WindowKind::flight:
    case WindowKind::console: {
        RECT work = {0, 0, 1024, 768};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int scale = default_window_scale(work.right - work.left, work.bottom - work.top);
        RECT r = {0, 0, smallest_window_width * scale, smallest_window_height * scale};
        AdjustWindowRectEx(&r, style, FALSE, ex_style);
        w = r.right - r.left;
        h = r.bottom - r.top;
        break;
    }
    case WindowKind::saver:
        style = WS_POPUP;
        ex_style = WS_EX_TOPMOST;
        x = GetSystemMetrics(SM_XVIRTUALSCREEN);
        y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        break;
    case WindowKind::preview: {
        RECT r = {};
        if (!IsWindow(parent) || !GetClientRect(parent, &r)) {
            why = "the preview's window is not there";
            return false;
        }
        style = WS_CHILD | WS_VISIBLE;
        x = y = 0;
        w = r.right;
        h = r.bottom;
        break;
    }
    }
    hwnd_ = CreateWindowExW(ex_style, window_class, L"talvex", style, x, y, w, h, parent, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) {
        why = "cannot open a window: " + system_error(GetLastError());
        return false;
    }
    if (kind != WindowKind::preview) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        SetForegroundWindow(hwnd_);
    }
    if (kind == WindowKind::saver)
        ShowCursor(FALSE);
    if (!saver()) {
        // Raw counts from every mouse, as the mouse reports them: no
        // pointer speed, no acceleration, no edge.
        RAWINPUTDEVICE mouse = {0x01, 0x02, 0, hwnd_};
        RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    }
    if (kind == WindowKind::console)
        font_ = std::make_unique<ConsoleFont>();
    focused_ = GetFocus() == hwnd_;
    resized();
    UpdateWindow(hwnd_);
    return true;
}

WinWindow::~WinWindow()
{
    if (kind_ == WindowKind::saver)
        ShowCursor(TRUE);
    ClipCursor(nullptr);
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void WinWindow::resized()
{
    RECT r = {};
    GetClientRect(hwnd_, &r);
    client_w_ = std::max<int>(r.right, 1);
    client_h_ = std::max<int>(r.bottom, 1);
    picture_ = picture_in(client_w_, client_h_);
    picture_.w = std::max(picture_.w, 1);
    picture_.h = std::max(picture_.h, 1);
    pixels_.assign(size_t(picture_.w) * picture_.h, 0);
    info_ = pixel_bitmap_info(picture_.w, picture_.h);
    frame_scaler_.set_picture(picture_.w, picture_.h, colours_);
    console_scaler_.set_picture(picture_.w, picture_.h, greys_, console_picture_width, console_picture_height);
    scaled_all_ = true;
    // What was shown is drawn again at the new size.
    if (showing_console_ && !console_.empty()) {
        console_scaler_.draw(console_.data(), nullptr, nullptr, pixels_.data(), picture_.w, true);
        scaled_all_ = false;
    } else if (have_frame_) {
        frame_scaler_.draw(frame_.data(), nullptr, nullptr, pixels_.data(), picture_.w, true);
        scaled_all_ = false;
    }
    // The pixels are new: the notice is laid afresh, its letters made for
    // the new size.
    overlay_.forget();
    if (!scaled_all_)
        lay_notice();
    InvalidateRect(hwnd_, nullptr, FALSE);
    apply_capture();
}

void WinWindow::paint(HDC dc, bool all)
{
    if (all) {
        // The black around the picture.
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT bands[] = {
            {0, 0, client_w_, picture_.y},
            {0, picture_.y + picture_.h, client_w_, client_h_},
            {0, picture_.y, picture_.x, picture_.y + picture_.h},
            {picture_.x + picture_.w, picture_.y, client_w_, picture_.y + picture_.h},
        };
        for (const RECT& band : bands)
            if (band.right > band.left && band.bottom > band.top)
                FillRect(dc, &band, black);
    }
    SetDIBitsToDevice(dc, picture_.x, picture_.y, picture_.w, picture_.h, 0, 0, 0, picture_.h, pixels_.data(),
                      &info_, DIB_RGB_COLORS);
}

void WinWindow::present(const FrameUpdate& frame)
{
    const bool from_console = showing_console_;
    showing_console_ = false;
    const bool all = frame.all || scaled_all_ || from_console || !have_frame_;
    frame_.assign(frame.pixels, frame.pixels + frame_bytes);
    have_frame_ = true;
    if (!all && !frame.changed() && !notice_changed_)
        return;
    // What the notice covered is put back first, so that the picture under
    // it is as the scaler knows it.
    if (all)
        overlay_.forget();
    else
        overlay_.lift(pixels_.data(), picture_.w);
    const std::vector<Rect>& drawn =
        frame_scaler_.draw(frame.pixels, frame.before, frame.row_changed, pixels_.data(), picture_.w, all);
    scaled_all_ = false;
    const bool notice_moved = notice_changed_;
    lay_notice();
    if (drawn.empty() && !notice_moved)
        return;
    if (HDC dc = GetDC(hwnd_)) {
        paint(dc, from_console);
        ReleaseDC(hwnd_, dc);
    }
}

void WinWindow::show_console(const TextConsole& console)
{
    if (!font_)
        font_ = std::make_unique<ConsoleFont>();
    console_.resize(size_t(console_picture_width) * console_picture_height);
    font_->render(console, console_.data());
    showing_console_ = true;
    console_scaler_.draw(console_.data(), nullptr, nullptr, pixels_.data(), picture_.w, true);
    scaled_all_ = false;
    overlay_.forget();
    lay_notice();
    if (HDC dc = GetDC(hwnd_)) {
        paint(dc, true);
        ReleaseDC(hwnd_, dc);
    }
    apply_capture();
}

void WinWindow::show_notice(const std::string& text)
{
    if (text == notice_)
        return;
    notice_ = text;
    notice_made_for_ = Rect{0, 0, 0, 0};
    notice_changed_ = true;
    // The console is painted only when it changes: the notice shows at once.
    if (showing_console_) {
        overlay_.lift(pixels_.data(), picture_.w);
        lay_notice();
        if (HDC dc = GetDC(hwnd_)) {
            paint(dc, false);
            ReleaseDC(hwnd_, dc);
        }
    }
}

// Lays the notice (its letters made again when the picture's size
// changed) over the picture just drawn.
void WinWindow::lay_notice()
{
    notice_changed_ = false;
    if (notice_made_for_.w != picture_.w || notice_made_for_.h != picture_.h) {
        notice_picture_ = notice_text(notice_, picture_.w, picture_.h);
        notice_made_for_ = Rect{0, 0, picture_.w, picture_.h};
    }
    overlay_.lay(notice_picture_.coverage.empty() ? nullptr : &notice_picture_, pixels_.data(), picture_.w,
                 picture_.w, picture_.h);
}

bool WinWindow::console_picture(unsigned char* brightness)
{
    if (!showing_console_ || console_.empty())
        return false;
    std::memcpy(brightness, console_.data(), console_.size());
    return true;
}

void WinWindow::set_title(const std::string& title)
{
    if (!saver())
        SetWindowTextW(hwnd_, wide(title).c_str());
}

void WinWindow::toggle_full_screen()
{
    if (saver())
        return;
    if (!full_screen_) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        placement_.length = sizeof placement_;
        if (!GetWindowPlacement(hwnd_, &placement_) ||
            !GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        style_ = GetWindowLongPtrW(hwnd_, GWL_STYLE);
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style_ & ~WS_OVERLAPPEDWINDOW);
        const RECT& m = monitor.rcMonitor;
        SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        full_screen_ = true;
    } else {
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style_);
        SetWindowPlacement(hwnd_, &placement_);
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        full_screen_ = false;
    }
}

void WinWindow::show_cursor(bool shown)
{
    cursor_hidden_ = !shown;
    apply_capture();
}

// The pointer is captured (hidden and kept inside the window) while the
// program hides the cursor, the console is not shown, and the window has the
// focus; otherwise it is free.
void WinWindow::apply_capture()
{
    if (saver())
        return;
    const bool capture = cursor_hidden_ && focused_ && !showing_console_;
    if (capture && !captured_ && wine_)
        first_raw_pending_ = true;
    captured_ = capture;
    if (capture) {
        RECT r;
        GetClientRect(hwnd_, &r);
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        ClipCursor(&r);
    } else {
        ClipCursor(nullptr);
    }
    POINT p;
    if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_)
        SetCursor(capture ? nullptr : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

void WinWindow::pump(Input& input)
{
    // Input comes in posted messages, taken here; a message Windows sends
    // between pumps (focus, size) changes only the window's own state.
    input_ = &input;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            closed_ = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    input_ = nullptr;
    if (kind_ == WindowKind::preview && !IsWindow(parent_))
        closed_ = true;
    if (closed_)
        input.screen_closed = true;
    if (!focused_)
        input.mouse.buttons = 0;
}

KeyModifiers WinWindow::modifiers() const
{
    KeyModifiers m;
    m.ctrl = GetKeyState(VK_CONTROL) < 0;
    m.alt = GetKeyState(VK_MENU) < 0;
    m.shift = GetKeyState(VK_SHIFT) < 0;
    return m;
}

// The screensaver ends at the user's first deed.
void WinWindow::user_acted()
{
    if (kind_ == WindowKind::saver)
        closed_ = true;
}

void WinWindow::raw_input(LPARAM l)
{
    RAWINPUT raw;
    UINT size = sizeof raw;
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(l), RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) ==
            UINT(-1) ||
        raw.header.dwType != RIM_TYPEMOUSE)
        return;
    const RAWMOUSE& m = raw.data.mouse;
    if (m.usFlags & MOUSE_MOVE_ABSOLUTE)
        return;  // a tablet or a remote desktop: it has no counts to give
    if (first_raw_pending_) {
        first_raw_pending_ = false;
        return;
    }
    if (focused_ && input_ && (m.lLastX != 0 || m.lLastY != 0))
        input_->mouse.add_motion(m.lLastX, m.lLastY);
}

LRESULT WinWindow::message(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
{
    hwnd_ = hwnd;  // from the first message on, before CreateWindowExW returns
    Input& in = input_ ? *input_ : pending_;
    switch (msg) {
    case WM_CLOSE:
        closed_ = true;
        return 0;
    case WM_DESTROY:
        closed_ = true;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        paint(dc, true);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_SIZE:
        if (hwnd_ && LOWORD(l) > 0 && HIWORD(l) > 0)
            resized();
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETFOCUS:
        focused_ = true;
        apply_capture();
        return 0;
    case WM_KILLFOCUS:
        focused_ = false;
        in.mouse.buttons = 0;
        apply_capture();
        return 0;
    case WM_ACTIVATEAPP:
        if (!w && kind_ == WindowKind::saver)
            closed_ = true;
        break;
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT && (kind_ == WindowKind::saver || (cursor_hidden_ && focused_ && !showing_console_))) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_INPUT:
        raw_input(l);
        break;
    case WM_MOUSEMOVE: {
        const int x = short(LOWORD(l)), y = short(HIWORD(l));
        if (kind_ == WindowKind::saver) {
            if (!saver_start_known_) {
                saver_start_ = {x, y};
                saver_start_known_ = true;
            } else if (std::abs(x - saver_start_.x) > saver_move_pixels || std::abs(y - saver_start_.y) > saver_move_pixels) {
                user_acted();
            }
            return 0;
        }
        if (saver())
            return 0;
        int px, py;
        frame_pixel_at(picture_, x, y, px, py);
        in.mouse.set_position_in_frame(px, py);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        if (saver()) {
            if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
                user_acted();
            return 0;
        }
        const unsigned held = (w & MK_LBUTTON ? 1 : 0) | (w & MK_RBUTTON ? 2 : 0) | (w & MK_MBUTTON ? 4 : 0);
        in.mouse.buttons = focused_ ? held : 0;
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
            SetCapture(hwnd_);
        else if (held == 0)
            ReleaseCapture();
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        if (saver()) {
            user_acted();
            return 0;
        }
        const unsigned vk = unsigned(w);
        if (msg == WM_SYSKEYDOWN && vk == VK_F4)
            break;  // Alt+F4 closes the window, as everywhere
        if (vk == VK_SNAPSHOT)
            snapshot_pressed_ = true;  // (and taken below, with the keys held now)
        KeyQueue decoded;
        const int repeats = std::max(1, int(l & 0xFFFF));
        HostKey host = HostKey::none;
        for (int i = 0; i < repeats; i++)
            host = virtual_key_pressed(vk, modifiers(), decoded);
        if (host != HostKey::none)
            in.host_key(host);
        take_decoded(decoded, in.keys);
        return 0;
    }
    case WM_SYSKEYUP:
    case WM_KEYUP:
        if (msg == WM_SYSKEYUP && w == VK_F10)
            return 0;  // F10 opens no menu: it is the program's
        // Windows often tells no press of PrintScreen, only its release:
        // then that is the press.
        if (w == VK_SNAPSHOT && !saver()) {
            if (!snapshot_pressed_) {
                KeyQueue none;
                in.host_key(virtual_key_pressed(VK_SNAPSHOT, modifiers(), none));
            }
            snapshot_pressed_ = false;
            return 0;
        }
        break;
    case WM_CHAR:
    case WM_SYSCHAR: {
        if (saver())
            return 0;
        const unsigned c = unsigned(w);
        if (msg == WM_SYSCHAR && c != '\r')
            break;  // Alt+letter: the window's menu keys
        if (taken_as_key(c, modifiers()))
            return 0;
        KeyQueue decoded;
        const int repeats = std::max(1, int(l & 0xFFFF));
        for (int i = 0; i < repeats; i++)
            character_typed(c, decoded);
        take_decoded(decoded, in.keys);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, w, l);
}

std::unique_ptr<Screen> open_win_window(WindowKind kind, HWND parent, std::string& why)
{
    auto window = std::make_unique<WinWindow>();
    if (!window->open(kind, parent, why))
        return nullptr;
    return window;
}

}  // namespace pc
