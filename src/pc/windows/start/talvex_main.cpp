// talvex.exe: the program on Windows. It answers --help and --version and
// checks the host's settings as everywhere, then runs the program. Started
// from a console (cmd, PowerShell, Windows Terminal) the console is its
// text screen and keyboard; started from Explorer or the Start menu, with a
// console of its own that nobody typed in, it lets that go and shows the
// console in its window (as TALVEX_CONSOLE=window does). Piped or
// redirected, the bytes go and come as on Linux.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/config/command_line.h"
#include "pc/config/settings.h"
#include "pc/windows/ports/win_ports.h"
#include "pc/windows/start/run_pc.h"

namespace {

bool redirected(DWORD which)
{
    const DWORD type = GetFileType(GetStdHandle(which));
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Whether the console is this program's alone: Windows made it for a
// program started outside a console.
bool console_of_its_own()
{
    if (!GetConsoleWindow())
        return false;
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (pc::answer_command_line(argc, argv, stdout)) {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "talvex: cannot write the answer\n");
        return 2;
    }
    pc::HostSettings settings;
    std::string error;
    std::vector<std::string> warnings;
    if (!pc::read_settings(_environ, settings, error, warnings)) {
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "talvex: %s\n", warning.c_str());
    pc::CommandLine command;
    if (!pc::read_command_line(argc, argv, command, error)) {
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }
    if (command.root || command.window_id_given) {
        std::fprintf(stderr, "talvex: -root and -window-id are XScreenSaver's; on Windows the screensaver is talvex.scr\n");
        return 2;
    }
    if (command.autopilot)
        settings.autopilot = true;
    if (settings.display == pc::HostSettings::Display::terminal) {
        std::fprintf(stderr, "talvex: TALVEX_DISPLAY=terminal: the flight is drawn in a window on Windows\n");
        return 2;
    }
    if (!redirected(STD_OUTPUT_HANDLE) && (console_of_its_own() || !GetConsoleWindow())) {
        // Nobody reads a console here: the window shows it.
        if (GetConsoleWindow())
            FreeConsole();
        settings.console_in_window = true;
    }
    pc::WinConsole console;
    pc::WinKeys keys;
    pc::WinScreens screens(pc::WindowKind::flight, nullptr);
    return pc::run_program_on(settings, console, keys, screens);
}
