// talvex.scr: the screensaver, by Windows' conventions. /s flies the
// autopilot full screen over every monitor until the user's first key,
// click or real mouse move; /p HWND flies it in the preview window the
// Screen Saver settings give; /c (or nothing) opens the settings. The
// catalogue is the settings' folder's, else the bundled one (beside the
// .scr, or where the installer put it).
#include <windows.h>

#include <cstdio>
#include <string>

#include "pc/config/settings.h"
#include "pc/windows/ports/win_ports.h"
#include "pc/windows/start/run_pc.h"
#include "pc/windows/start/saver_dialog.h"
#include "pc/windows/start/saver_options.h"
#include "pc/windows/window/win_text.h"

namespace {

void store_seed(const std::string& seed, pc::HostSettings& settings)
{
    if (seed.empty())
        return;
    for (int i = 0; i < pc::setting_count; i++) {
        const pc::Setting& s = pc::settings[i];
        std::string why;
        if (std::string(s.name) == "TALVEX_AUTOPILOT_SEED" && s.usable(seed.c_str(), why))
            s.store(seed.c_str(), settings);
    }
}

// Into the folder of the catalogue to fly: the settings', else the bundled
// one, else the current folder's. False when there is none.
bool go_to_catalogue(const pc::SaverSettings& saved)
{
    if (!saved.catalogue_folder.empty() && SetCurrentDirectoryW(saved.catalogue_folder.c_str()) &&
        GetFileAttributesW(L"talvex.dat") != INVALID_FILE_ATTRIBUTES)
        return true;
    const std::string bundled = pc::bundled_catalogue_folder();
    if (!bundled.empty() && SetCurrentDirectoryW(pc::wide(bundled).c_str()))
        return true;
    return GetFileAttributesW(L"talvex.dat") != INVALID_FILE_ATTRIBUTES;
}

int complain(const std::string& why)
{
    std::fprintf(stderr, "talvex.scr: %s\n", why.c_str());
    MessageBoxW(nullptr, pc::wide(why).c_str(), L"talvex screensaver", MB_ICONERROR);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    pc::SaverCommand command;
    std::string why;
    if (!pc::read_saver_command(argc, argv, command, why))
        return complain(why);
    switch (command.mode) {
    case pc::SaverCommand::Mode::configure:
        return pc::run_saver_dialog(command.window);
    case pc::SaverCommand::Mode::password:
        return 0;  // no password of its own: Windows' lock screen does that
    case pc::SaverCommand::Mode::run:
    case pc::SaverCommand::Mode::preview:
        break;
    }
    // Only TALVEX_RECORD and the like of the host's settings matter here;
    // a bad one is no reason to leave the screen unguarded.
    pc::HostSettings settings;
    std::vector<std::string> warnings;
    if (!pc::read_settings(_environ, settings, why, warnings))
        settings = pc::HostSettings{};
    settings.console_in_window = false;
    settings.autopilot = true;
    settings.screensaver = true;
    const pc::SaverSettings saved = pc::load_saver_settings();
    store_seed(saved.seed, settings);
    if (!go_to_catalogue(saved) && command.mode == pc::SaverCommand::Mode::run)
        return complain("no catalogue (talvex.dat) found: choose its folder in the screensaver's settings");
    pc::WinConsole console(true);
    pc::NoWinKeys keys;
    const bool preview = command.mode == pc::SaverCommand::Mode::preview;
    pc::WinScreens screens(preview ? pc::WindowKind::preview : pc::WindowKind::saver, command.window);
    pc::run_program_on(settings, console, keys, screens);
    return 0;
}
