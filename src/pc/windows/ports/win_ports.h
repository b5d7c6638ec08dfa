// The ports of the PC on Windows: the console it was started from (or none:
// then the window shows it), the keys of that console or of piped standard
// input, the performance counter and a waitable timer, Win32 windows, and
// captures in the current directory else Pictures\talvex.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pc/config/settings.h"
#include "pc/core/ports.h"
#include "pc/terminal/tty/terminal_text.h"
#include "pc/windows/window/win_window.h"

namespace pc {

// Standard output as the program's console. To a console, in UTF-8, the
// text made safe as on a terminal (pc/terminal/tty/terminal_text.h), and
// the hint in the console's title; to a file or a pipe, byte for byte as
// the program wrote it.
class WinConsole : public Console {
public:
    // quiet: the screensaver's, which shows no text where someone might
    // read it.
    explicit WinConsole(bool quiet = false);
    ~WinConsole() override;
    void write(const char* text, size_t n) override;
    void clear() override;
    void flush() override;
    void hint(const std::string& text) override;
    [[noreturn]] void give_up(const std::string& why) override;

    bool is_console() const { return console_ != nullptr; }

private:
    HANDLE console_ = nullptr;  // standard output when it is a console
    DWORD old_mode_ = 0;
    UINT old_code_page_ = 0;
    bool quiet_;
    TerminalText text_;
    std::string safe_;
    std::wstring title_;  // the console's own, while the hint shows
    bool line_open_ = false;
};

// Keys from standard input: a console's key events (as the window's keys
// are decoded), or the bytes of a pipe or a file, a byte a key, read on a
// thread of their own so that a wait never blocks the PC.
class WinKeys : public KeySource {
public:
    WinKeys();
    ~WinKeys() override;
    bool poll(Input& input, int wait_ms) override;
    bool ended() const override;

private:
    // The bytes read, shared with the reader, which may outlive the PC
    // (blocked on a pipe nobody writes to, when the program ends).
    struct Bytes {
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<unsigned char> bytes;
        bool end = false;  // the pipe or file has no more
    };
    static void read_bytes(HANDLE in, std::shared_ptr<Bytes> bytes);
    bool poll_console(Input& input, int wait_ms);

    HANDLE in_ = nullptr;
    bool console_ = false;
    DWORD old_mode_ = 0;
    std::shared_ptr<Bytes> bytes_;
    bool seen_end_ = false;  // the PC has taken everything before the end
};

// No keys: the screensaver's standard input is nobody's keyboard.
class NoWinKeys : public KeySource {
public:
    bool poll(Input&, int) override { return false; }
};

class WinClock : public Clock {
public:
    WinClock();
    ~WinClock() override;
    long long now_us() override;
    void sleep_until_us(long long deadline) override;

private:
    long long frequency_ = 1;
    HANDLE timer_ = nullptr;
    bool fine_ticks_ = false;  // the system's tick set to 1 ms while the clock lives
    long long lateness_us_ = 500;  // how late the timer fires (its median)
};

// The window of the flight (or the screensaver's).
class WinScreens : public Screens {
public:
    WinScreens(WindowKind kind, HWND parent) : kind_(kind), parent_(parent) {}
    std::unique_ptr<Screen> open_flight(std::string& why) override;
    std::unique_ptr<Screen> open_console(std::string& why) override;

private:
    WindowKind kind_;
    HWND parent_;
};

// Captures go to the current directory when a file can be made there,
// otherwise to Pictures\talvex (the user's Pictures known folder), made when
// missing.
class WinCaptures : public CaptureFiles {
public:
    CaptureDirectory directory() override;
};

// Where this program's file lies (its directory, without the last slash).
std::wstring program_directory();

}  // namespace pc
