#include "pc/windows/ports/win_ports.h"

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <timeapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/windows/window/win_keys.h"
#include "pc/windows/window/win_text.h"

namespace pc {

namespace {

HANDLE console_handle(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    DWORD mode;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// The console as it was before the program changed it, put back at the end
// and also when Ctrl+C, Ctrl+Break or closing the console ends the program
// at once (Windows then ends it from a thread of its own).
struct ConsoleAsItWas {
    HANDLE out = nullptr, in = nullptr;
    DWORD out_mode = 0, in_mode = 0;
    UINT code_page = 0;
};
ConsoleAsItWas as_it_was;

void put_console_back()
{
    if (as_it_was.in)
        SetConsoleMode(as_it_was.in, as_it_was.in_mode);
    if (as_it_was.out) {
        SetConsoleMode(as_it_was.out, as_it_was.out_mode);
        SetConsoleOutputCP(as_it_was.code_page);
    }
}

BOOL WINAPI console_ended(DWORD)
{
    put_console_back();
    return FALSE;  // and Windows ends the program, as it would have
}

void restore_at_ctrl_c()
{
    static bool set = false;
    if (!set)
        set = SetConsoleCtrlHandler(console_ended, TRUE);
}

}  // namespace

// --- the console ----------------------------------------------------------

WinConsole::WinConsole(bool quiet) : quiet_(quiet)
{
    // The bytes go out untranslated: no line end becomes CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    console_ = console_handle(STD_OUTPUT_HANDLE);
    if (console_ && !quiet_) {
        // UTF-8 text as it is, put back at the end. No control sequence
        // is needed: the text is made safe (no control character but tab,
        // line end, carriage return and backspace reaches the console), the
        // clear blanks the console's cells, the hint is in its title.
        old_code_page_ = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        GetConsoleMode(console_, &old_mode_);
        SetConsoleMode(console_, (old_mode_ | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        as_it_was.out = console_;
        as_it_was.out_mode = old_mode_;
        as_it_was.code_page = old_code_page_;
        restore_at_ctrl_c();
    }
}

WinConsole::~WinConsole()
{
    hint("");
    flush();
    if (console_ && !quiet_) {
        if (line_open_)
            std::fputs("\n", stdout);
        std::fflush(stdout);
        SetConsoleMode(console_, old_mode_);
        SetConsoleOutputCP(old_code_page_);
        as_it_was.out = nullptr;
    }
}

void WinConsole::write(const char* text, size_t n)
{
    if (n > 0)
        line_open_ = text[n - 1] != '\n';
    if (!console_) {
        std::fwrite(text, 1, n, stdout);
        return;
    }
    if (quiet_)
        return;
    safe_.clear();
    text_.write(text, n, safe_);
    std::fwrite(safe_.data(), 1, safe_.size(), stdout);
}

void WinConsole::clear()
{
    if (!console_ || quiet_)
        return;
    std::fflush(stdout);
    line_open_ = false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_, &info))
        return;
    // The cells of the console's window blanked, the cursor at its top
    // left (what the clear sequence does on a terminal).
    const SMALL_RECT& w = info.srWindow;
    const DWORD width = DWORD(w.Right - w.Left + 1);
    for (SHORT y = w.Top; y <= w.Bottom; y++) {
        DWORD done;
        FillConsoleOutputCharacterW(console_, L' ', width, COORD{w.Left, y}, &done);
        FillConsoleOutputAttribute(console_, info.wAttributes, width, COORD{w.Left, y}, &done);
    }
    SetConsoleCursorPosition(console_, COORD{w.Left, w.Top});
    text_.cleared(info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1);
}

void WinConsole::flush()
{
    if (console_ && !quiet_) {
        safe_.clear();
        text_.flush(safe_);
        std::fwrite(safe_.data(), 1, safe_.size(), stdout);
    }
    std::fflush(stdout);
}

// The hint shows in the console window's title, which is put back when the
// key comes: the console's text is left as the program wrote it.
void WinConsole::hint(const std::string& text)
{
    if (!console_ || quiet_)
        return;
    if (text.empty()) {
        if (!title_.empty())
            SetConsoleTitleW(title_.c_str());
        title_.clear();
        return;
    }
    if (!title_.empty())
        return;
    wchar_t old[1024] = {};
    if (GetConsoleTitleW(old, 1024) == 0)
        old[0] = L' ';
    title_ = old;
    SetConsoleTitleW(wide(text).c_str());
}

void WinConsole::give_up(const std::string& why)
{
    hint("");
    flush();
    if (console_ && line_open_)
        std::fputs("\n", stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(2);
}

// --- keys -----------------------------------------------------------------

WinKeys::WinKeys()
{
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    if (!in_ || in_ == INVALID_HANDLE_VALUE) {
        in_ = nullptr;
        return;
    }
    if (GetConsoleMode(in_, &old_mode_)) {
        // Key by key, no echo; Ctrl+C still ends the program.
        console_ = true;
        as_it_was.in = in_;
        as_it_was.in_mode = old_mode_;
        restore_at_ctrl_c();
        SetConsoleMode(in_, (old_mode_ & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                           ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE)) |
                                ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
        return;
    }
    bytes_ = std::make_shared<Bytes>();
    std::thread(read_bytes, in_, bytes_).detach();
}

WinKeys::~WinKeys()
{
    if (console_) {
        SetConsoleMode(in_, old_mode_);
        as_it_was.in = nullptr;
    }
}

void WinKeys::read_bytes(HANDLE in, std::shared_ptr<Bytes> shared)
{
    unsigned char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr) || n == 0)
            break;
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->bytes.insert(shared->bytes.end(), buffer, buffer + n);
        shared->arrived.notify_all();
    }
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->end = true;
    shared->arrived.notify_all();
}

bool WinKeys::poll(Input& input, int wait_ms)
{
    if (!in_)
        return false;
    if (console_)
        return poll_console(input, wait_ms);
    Bytes& b = *bytes_;
    std::unique_lock<std::mutex> hold(b.lock);
    bool waited = false;
    if (b.bytes.empty() && !b.end && wait_ms > 0) {
        b.arrived.wait_for(hold, std::chrono::milliseconds(wait_ms), [&b] { return !b.bytes.empty() || b.end; });
        waited = true;
    }
    // As much as the keyboard buffer has room for; the rest waits here.
    while (!b.bytes.empty() && input.keys.room() > 0) {
        input.keys.push(b.bytes.front());
        b.bytes.pop_front();
    }
    if (b.bytes.empty() && b.end)
        seen_end_ = true;
    return waited;
}

bool WinKeys::ended() const { return seen_end_; }

bool WinKeys::poll_console(Input& input, int wait_ms)
{
    const bool waited = wait_ms > 0;
    if (WaitForSingleObject(in_, DWORD(std::max(wait_ms, 0))) != WAIT_OBJECT_0)
        return waited;
    INPUT_RECORD records[64];
    DWORD n = 0;
    // Only as many events as there are keys' room for (two codes at most
    // each, with their repeats).
    while (input.keys.room() >= 2 && GetNumberOfConsoleInputEvents(in_, &n) && n > 0) {
        const DWORD take = std::min<DWORD>(n, std::min<DWORD>(64, DWORD(input.keys.room() / 2)));
        if (!ReadConsoleInputW(in_, records, take, &n))
            break;
        for (DWORD i = 0; i < n; i++) {
            if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown)
                continue;
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            KeyModifiers m;
            m.ctrl = k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
            m.alt = k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
            m.shift = k.dwControlKeyState & SHIFT_PRESSED;
            KeyQueue decoded;
            for (int r = 0; r < std::max<int>(1, k.wRepeatCount); r++) {
                if (k.uChar.UnicodeChar != 0 && !taken_as_key(k.uChar.UnicodeChar, m))
                    character_typed(k.uChar.UnicodeChar, decoded);
                else if (k.uChar.UnicodeChar == 0 || m.shift)
                    virtual_key_pressed(k.wVirtualKeyCode, m, decoded);  // the console keeps no host key
            }
            take_decoded(decoded, input.keys);
        }
    }
    return waited;
}

// --- the clock ------------------------------------------------------------

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

WinClock::WinClock()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
    // A high-resolution timer where Windows has one (10, 1803 on), else
    // the ordinary kind.
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer_) {
        // The ordinary kind fires at the system's tick (15.6 ms unless asked
        // for 1 ms): a 20 ms wait would take two ticks.
        timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        fine_ticks_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

WinClock::~WinClock()
{
    if (fine_ticks_)
        timeEndPeriod(1);
    if (timer_)
        CloseHandle(timer_);
}

long long WinClock::now_us()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart / frequency_ * 1000000 + t.QuadPart % frequency_ * 1000000 / frequency_;
}

// A timer fires a little late, by about the same amount each time (some
// 1.3 ms under Wine, less on Windows with a high-resolution timer): each
// wait asks for the time left less the lateness seen so far, so that it
// ends within about half a millisecond of the deadline, and never spins.
void WinClock::sleep_until_us(long long deadline)
{
    for (;;) {
        const long long start = now_us();
        const long long left = deadline - start;
        if (left <= 500)
            return;
        const long long ask = std::max<long long>(0, left - lateness_us_);
        LARGE_INTEGER due;
        due.QuadPart = -ask * 10;  // relative, in 100 ns
        if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer_, INFINITE);
        else
            Sleep(DWORD((ask + 999) / 1000));
        // The estimate follows the median lateness in small steps, so one
        // wait made very late (a busy machine) moves it only a little.
        const long long late = now_us() - start - ask;
        lateness_us_ = std::clamp<long long>(lateness_us_ + (late > lateness_us_ ? 20 : -20), 0, 3000);
    }
}

// --- screens and captures -------------------------------------------------

std::unique_ptr<Screen> WinScreens::open_flight(std::string& why) { return open_win_window(kind_, parent_, why); }

std::unique_ptr<Screen> WinScreens::open_console(std::string& why)
{
    return open_win_window(WindowKind::console, nullptr, why);
}

namespace {

// Whether a file can be made in the directory (asked by making one, since
// Windows' access() says yes to every directory).
bool can_write_in(const std::wstring& directory)
{
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(directory.c_str(), L"tlv", 0, name) == 0)
        return false;
    DeleteFileW(name);
    return true;
}

}  // namespace

CaptureDirectory WinCaptures::directory()
{
    wchar_t here[32768];
    const DWORD n = GetCurrentDirectoryW(32768, here);
    const std::wstring here_path = n > 0 && n < 32768 ? std::wstring(here, n) : L".";
    if (can_write_in(L"."))
        return {file_path_of(here_path), ""};
    CaptureDirectory place;
    place.passed_over = "the current directory " + file_path_of(here_path) + " cannot be written";
    wchar_t* pictures = nullptr;
    std::wstring folder;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &pictures) == S_OK)
        folder = pictures;
    CoTaskMemFree(pictures);
    if (folder.empty()) {
        place.passed_over += ", and there is no Pictures folder";
        return place;
    }
    folder += L"\\talvex";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        place.passed_over += ", and " + file_path_of(folder) + " cannot be made";
        return place;
    }
    place.path = file_path_of(folder);
    return place;
}

std::wstring program_directory()
{
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    std::wstring p(path, n < 32768 ? n : 0);
    const size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

}  // namespace pc
