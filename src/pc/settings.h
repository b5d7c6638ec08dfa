// The host's settings: environment variables named TALVEX_*, checked before
// the program starts, so that a bad value is told at once and not after the
// catalogue was loaded and a key pressed.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct Setting {
    const char* name;     // TALVEX_...
    const char* value;    // what it takes, for the help text
    const char* meaning;  // one line, for the help text
    // Whether a non-empty value can be used; otherwise says why (without
    // the setting's name). An empty value means the setting is not made.
    bool (*usable)(const char* value, std::string& why);
};

// Every setting of the host, in the order the help text lists them.
extern const Setting settings[];
extern const int setting_count;

// Checks every TALVEX_* entry of environment ("NAME=value", ending with a
// null pointer, as environ is). Returns false with one line (no line end)
// in error for the first bad value, or for settings that cannot go together
// (the console in the window, the flight in the terminal). Names that are no
// setting of the host are not an error; each gets one line (no line end) in
// warnings.
bool check_settings(char* const* environment, std::string& error, std::vector<std::string>& warnings);

}  // namespace pc
