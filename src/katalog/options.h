// The converter's command line.
#pragma once

#include <optional>
#include <string>

#include "placement.h"
#include "selection.h"

struct Options {
    std::string input;
    std::string output = "talvex.dat";
    std::optional<std::string> title;
    Selection selection;
    Placement placement;
    bool help = false;
};

// False with a message in error when the command line is not understood.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

// What --help prints.
std::string usage_text();
