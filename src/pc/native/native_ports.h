// The ports of the PC on a native machine: the console on standard output,
// the keys of the terminal or of piped standard input, the system's
// monotonic clock, screens in a window or in the terminal, and captures in
// the current directory.
#pragma once

#include <string>
#include <vector>

#include "pc/terminal/tty/terminal_text.h"
#include "pc/core/ports.h"
#include "pc/config/settings.h"

namespace pc {

// Standard output, as the program's console: on a terminal, control
// characters other than tab, line end, carriage return and backspace are
// shown as '?' (pc/native/terminal_text.h), so text from a file cannot steer
// the terminal, and a hint shows beside the text while a key is awaited,
// when the keys come from the terminal; piped output is left byte for byte
// as the program wrote it.
class StdoutConsole : public Console {
public:
    ~StdoutConsole() override;
    void write(const char* text, size_t n) override;
    void clear() override;
    void flush() override;
    void hint(const std::string& text) override;
    void tell(const std::string& line) override;
    [[noreturn]] void give_up(const std::string& why) override;

    // Lines for standard error ("talvex: ..."), told now, or, when the
    // console's clear would wipe them off the terminal they show on, just
    // after that clear, above the program's text.
    void tell_after_clear(const std::vector<std::string>& lines);

private:
    void tell_held();

    std::vector<std::string> held_;  // lines told after the clear
    TerminalText text_;
    std::string safe_;
    bool hint_shown_ = false;
    int hint_columns_ = 0, hint_rows_ = 0;  // the terminal's size when it was shown
};

// The screensaver's console: nobody reads it, so nothing is written
// anywhere: not in the way of a terminal that may not be the screensaver's
// own (no clearing, no text), nor into XScreenSaver's log.
class ScreensaverConsole : public Console {
public:
    void write(const char* text, size_t n) override;
    void clear() override {}
    void flush() override;
    [[noreturn]] void give_up(const std::string& why) override;
};

// No keys: the screensaver's console is nobody's keyboard.
class NoKeys : public KeySource {
public:
    bool poll(Input&, int) override { return false; }
};

// Keys from standard input: the terminal (raw, decoded) or a pipe (a byte a
// key).
class StdinKeys : public KeySource {
public:
    bool poll(Input& input, int wait_ms) override;
    bool ended() const override;
};

class SystemClock : public Clock {
public:
    long long now_us() override;
    void sleep_until_us(long long deadline) override;
};

// The window, or the terminal when no window opens (TALVEX_DISPLAY chooses);
// the screensaver's window for the screensaver.
class NativeScreens : public Screens {
public:
    explicit NativeScreens(const HostSettings& settings) : settings_(settings) {}
    std::unique_ptr<Screen> open_flight(std::string& why) override;
    std::unique_ptr<Screen> open_console(std::string& why) override;

private:
    HostSettings settings_;
};

// Captures go to the current directory when it can be written, otherwise
// to the user's pictures folder (pc/pictures_folder.h), under talvex/, made
// when missing.
class CaptureFolder : public CaptureFiles {
public:
    CaptureDirectory directory() override;
};

}  // namespace pc
