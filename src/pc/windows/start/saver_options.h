// talvex.scr's command line, as Windows gives it to a screensaver, and its
// settings, kept in the current user's registry, under the key
// HKCU\Software\talvex\Screensaver.
#pragma once

#include <windows.h>

#include <string>

namespace pc {

struct SaverCommand {
    enum class Mode { configure, run, preview, password } mode = Mode::configure;
    HWND window = nullptr;  // /p's preview window, /c's owner
};

// "/s", "/p HWND" (or "/p:HWND"), "/c", "/c:HWND", "/a" (in upper or lower
// case, with / or -); no argument asks for the settings. False, with why,
// for anything else.
bool read_saver_command(int argc, char** argv, SaverCommand& out, std::string& why);

struct SaverSettings {
    std::string seed;              // the autopilot's seed, empty: a new flight each time
    std::wstring catalogue_folder; // where talvex.dat is, empty: the bundled one
};

SaverSettings load_saver_settings();
bool save_saver_settings(const SaverSettings& settings);

}  // namespace pc
