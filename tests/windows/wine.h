// Windows programs under Wine on a virtual X server of their own, in the
// Wine prefix the tests share (made once by wine_prefix.sh, its path
// TALVEX_WINE_PREFIX), with Wine's own messages off.
#pragma once

#include <string>
#include <vector>

#include "flight/process.h"
#include "flight/xvfb.h"

// The built Windows programs (TALVEX_WINDOWS_BUILD).
std::string talvex_exe();
std::string windows_program(const std::string& name);

class Wine {
public:
    bool ready() const;
    std::string why_not() const;
    const std::string& display() const { return screen_.display(); }

    // A Windows program run by Wine in directory, with keys piped in.
    flight::Launch launch(const std::string& program, const std::string& directory, const std::string& keys,
                          std::vector<flight::Launch::Variable> more = {},
                          std::vector<std::string> arguments = {}) const;
    flight::Outcome run(const flight::Launch& launch, int timeout_ms) const { return flight::run(launch, timeout_ms); }

    // Runs xdotool on the screen; its output.
    std::string xdotool(std::vector<std::string> arguments, int timeout_ms = 20000) const;
    // The first window whose name matches, waited for; 0 when none came.
    unsigned long find_window(const std::string& name) const;

private:
    flight::VirtualScreen screen_;
};
