/*
 * Puts together the commands that run Windows programs under Wine and drive their windows, all on
 * the one virtual screen a Wine object holds. launch() only describes a command, which the caller
 * then runs. find_window() polls through xdotool(), which hands back the output alone, so a failed
 * search is noticed only by the missing number.
 */
#include "windows/wine.h"

#include <cstdlib>

std::string windows_program(const std::string& name) { return std::string(TALVEX_WINDOWS_BUILD) + "/" + name; }

std::string talvex_exe() { return windows_program("talvex.exe"); }

bool Wine::ready() const { return screen_.started(); }

std::string Wine::why_not() const { return screen_.why_not(); }

flight::Launch Wine::launch(const std::string& program, const std::string& directory, const std::string& keys,
                            std::vector<flight::Launch::Variable> more, std::vector<std::string> arguments) const
{
    flight::Launch l;
    l.program = "wine";
    l.arguments = {program};
    for (const std::string& a : arguments)
        l.arguments.push_back(a);
    l.directory = directory;
    l.keys = keys;
    l.environment = {
        {"DISPLAY", screen_.display()},
        {"WINEPREFIX", TALVEX_WINE_PREFIX},
        {"WINEDEBUG", "-all"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"TALVEX_RECORD", "", true},
        {"TALVEX_FRAME_TIMES", "", true},
    };
    // Added after the defaults, so a caller's own TALVEX_RECORD stands later in the list than the
    // entry above.
    for (const flight::Launch::Variable& v : more)
        l.environment.push_back(v);
    return l;
}

std::string Wine::xdotool(std::vector<std::string> arguments, int timeout_ms) const
{
    flight::Launch l;
    l.program = "xdotool";
    l.arguments = std::move(arguments);
    l.directory = "/";
    l.environment = {{"DISPLAY", screen_.display()}};
    return flight::run(l, timeout_ms).output;
}

unsigned long Wine::find_window(const std::string& name) const
{
    // Asked again until it is there (a search can fail while Wine is
    // still making its windows).
    for (int waited = 0; waited < 60000; waited += 100) {
        const std::string id = xdotool({"search", "--onlyvisible", "--name", name}, 10000);
        // strtoul stops at the line's end, so of several ids the first is taken; empty output
        // gives 0 and the search is repeated.
        if (const unsigned long found = std::strtoul(id.c_str(), nullptr, 10))
            return found;
        flight::pause_ms(100);
    }
    return 0;
}
