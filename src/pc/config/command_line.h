// The command line: the program reads none; the host answers --help and
// --version on its own, and the words that start the autopilot and the
// screensaver (XScreenSaver's conventions), and passes every other word over.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

// When the command line is exactly "--help" or "--version", writes the
// answer to out and returns true; otherwise returns false.
bool answer_command_line(int argc, char* const* argv, std::FILE* out);

// What the host takes from the command line. Each option may be written
// with one dash or two, as XScreenSaver's versions write them.
struct CommandLine {
    bool autopilot = false;        // --autopilot
    bool root = false;             // -root: draw on the root window (or $XSCREENSAVER_WINDOW)
    bool window_id_given = false;  // -window-id ID: draw into that window
    unsigned long window_id = 0;
    // The screensaver's settings, as XScreenSaver's hacks take theirs:
    bool seed_given = false;       // -seed N: the autopilot's flight (as TALVEX_AUTOPILOT_SEED)
    uint32_t seed = 0;
    bool delay_given = false;      // -delay USECS: at least this long between pictures shown
    long delay_us = 0;             //   (0 to 1000000; 20000, the frame, is every one)
    std::string catalogue;         // -catalogue PATH: the talvex.dat flown, or the folder holding it
};

// Reads the options above; every other word is passed over. False, with why
// (one line), when an option has no value or one it cannot take (a
// -window-id that is no window's ID, a number out of range).
bool read_command_line(int argc, char* const* argv, CommandLine& out, std::string& why);

// An X window's ID as XScreenSaver writes it: 0x and hexadecimal digits, or
// decimal; not 0, and within X's 29 bits. False when text is not one.
bool parse_window_id(const char* text, unsigned long& id);

}  // namespace pc
