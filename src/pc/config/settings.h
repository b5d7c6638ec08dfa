// The host's settings: environment variables named TALVEX_*, checked before
// the program starts, so that a bad value is told at once and not after the
// catalogue was loaded and a key pressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// The settings as the host uses them, read once at the start.
struct HostSettings {
    enum class Display { automatic, window, terminal };
    Display display = Display::automatic;  // TALVEX_DISPLAY
    bool console_in_window = false;        // TALVEX_CONSOLE=window
    std::string record;                    // TALVEX_RECORD: a directory, or NAME.gif
    std::string frame_times;               // TALVEX_FRAME_TIMES: a file
    std::string terminal_graphics;         // TALVEX_TERMINAL_GRAPHICS: auto|sixel|kitty|braille, or empty
    bool autopilot = false;                // TALVEX_AUTOPILOT=1, --autopilot, the screensaver
    bool autopilot_seed_given = false;     // TALVEX_AUTOPILOT_SEED
    uint32_t autopilot_seed = 0;

    // Not from the environment: set by the host that starts the PC.
    // The screensaver (-root, -window-id): the autopilot flies in a window
    // someone else made, or on the root window (screensaver_window 0).
    bool screensaver = false;
    unsigned long screensaver_window = 0;
    // At least this long between pictures shown (-delay; 0: every frame).
    long picture_interval_us = 0;
    // The key wait before the flight hands it to the autopilot after this
    // long without a key (0: never): the page's attract mode.
    long long attract_after_ms = 0;
};

struct Setting {
    const char* name;     // TALVEX_...
    const char* value;    // what it takes, for the help text
    const char* meaning;  // one line, for the help text
    // Whether a non-empty value can be used; otherwise says why (without
    // the setting's name). An empty value means the setting is not made.
    bool (*usable)(const char* value, std::string& why);
    // Puts a usable, non-empty value into the settings.
    void (*store)(const char* value, HostSettings& settings);
};

// Every setting of the host, in the order the help text lists them.
extern const Setting settings[];
extern const int setting_count;

// Reads every TALVEX_* entry of environment ("NAME=value", ending with a
// null pointer, as environ is) into out. Returns false with one line (no
// line end) in error for the first bad value, or for settings that cannot go
// together (the console in the window, the flight in the terminal). Names
// that are no setting of the host are not an error; each gets one line (no
// line end) in warnings.
bool read_settings(char* const* environment, HostSettings& out, std::string& error,
                   std::vector<std::string>& warnings);

// The same check, when only the verdict is wanted.
bool check_settings(char* const* environment, std::string& error, std::vector<std::string>& warnings);

}  // namespace pc
