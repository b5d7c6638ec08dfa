// The converter's command line.
#pragma once

#include <optional>
#include <string>

#include "placement.h"
#include "selection.h"

// Whether each star's record is repeated so that the viewer's sampling
// shows every star: automatic does it when all selected stars can show.
enum class Repeat { automatic, on, off };

struct Options {
    std::string input;
    std::string output = "talvex.dat";
    std::optional<std::string> title;
    Selection selection;
    Placement placement;
    Repeat repeat = Repeat::automatic;
    bool help = false;
};

// False with a message in error when the command line is not understood.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

// What --help prints.
std::string usage_text();
