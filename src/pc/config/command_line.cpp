/*
 * Handles the host's arguments in two independent ways. One function answers a lone --help or
 * --version with text; the other walks all the words and gathers the autopilot and screensaver
 * options into a CommandLine, passing over words it does not know. Option names lose their dashes
 * first, so both spellings share one set of comparisons, and values are checked as they are met.
 * The first bad value ends the reading with a one-line reason, and the caller's structure is then
 * left as it was.
 */
#include "pc/config/command_line.h"

#include <cstdlib>
#include <cstring>

#include "pc/config/settings.h"
#include "pc/config/shown.h"
#include "pc/config/whole_number.h"

#ifndef TALVEX_VERSION
// A build that defines its own version must give a quoted string, since it is pasted between two
// literals below.
#define TALVEX_VERSION "0.1.0"
#endif

namespace pc {

namespace {

constexpr char about[] =
    "Usage: talvex [--autopilot]\n"
    "       talvex -root | -window-id ID [-seed N] [-delay USECS]\n"
    "              [-catalogue PATH]          (the screensaver, for XScreenSaver)\n"
    "       talvex --help | --version\n"
    "\n"
    "A flight through a field of stars, as an old MS-DOS viewer showed it.\n"
    "\n"
    "talvex reads the star catalogue talvex.dat in the current directory (records of\n"
    "\"x y z h\"; lines starting with # are comments, the first one the title), keeps\n"
    "every eighth record, 2000 at most, and reports the load on the console in Czech:\n"
    "\"Nacteno: 2000 z N hvezd\" means \"loaded: 2000 of N stars\" (the first number is\n"
    "the size of the program's table). Press any key to fly; the stars are shown in a\n"
    "window, or in the terminal when there is no display. With no talvex.dat here,\n"
    "the host says on standard error where the bundled catalogue is.\n"
    "\n"
    "Flying:\n"
    "  mouse left, right        turn\n"
    "  mouse away, toward you   tilt down, up\n"
    "  left button held, i      faster forward\n"
    "  right button held, k     slower, then backward\n"
    "  space                    stop\n"
    "  Esc                      end the flight\n"
    "  PrintScreen or Ctrl+F5   save the picture as talvexNNNN.png\n"
    "  Ctrl+PrintScreen or      record talvexNNNN.gif until pressed again\n"
    "    Ctrl+F6                (Ctrl+Shift+F5 and Ctrl+Alt+F5 too, where the\n"
    "                           system or the terminal leaves them; kitty keeps\n"
    "                           Ctrl+Shift+F5)\n"
    "  Alt+Enter                full screen (window)\n"
    "Pictures go to the current directory, or where it cannot be written to the\n"
    "pictures folder (XDG_PICTURES_DIR, else ~/Pictures) under talvex/. A line over\n"
    "the picture (the bottom line in a terminal) and the title name the whole path\n"
    "for a few seconds, or why nothing could be saved and where it was tried.\n"
    "(Desktops often keep PrintScreen for themselves.)\n"
    "In a terminal, the view keeps turning while the pointer rests at the picture's\n"
    "left or right edge, and tilting at its top or bottom edge.\n"
    "Ctrl+C ends the program; closing the window ends the flight like Esc.\n"
    "\n"
    "The autopilot (--autopilot, or TALVEX_AUTOPILOT=1) passes the key wait and\n"
    "flies by itself, in the window or the terminal; the first key or mouse motion\n"
    "of yours takes the flight over where it is (and does what it always does).\n"
    "When no star has been in view for 2 s, a line over the picture and the title\n"
    "say so.\n"
    "\n"
    "The screensaver: -root draws on the root window (or in the window named by\n"
    "XSCREENSAVER_WINDOW), -window-id ID (decimal or 0x hex) in that window, as\n"
    "XScreenSaver runs its hacks (--root and --window-id too). The autopilot flies,\n"
    "the console goes nowhere (not into XScreenSaver's log), and without talvex.dat\n"
    "in the current directory the installed catalogue is flown. Its settings, in\n"
    "XScreenSaver's manner:\n"
    "  -seed N          the autopilot's flight, 0 to 4294967295 (default: a new one)\n"
    "  -delay USECS     at least this long between pictures shown, 0 to 1000000\n"
    "                   microseconds (default 20000: every frame of the flight)\n"
    "  -catalogue PATH  fly this talvex.dat, or the one in this folder\n"
    "(These work outside the screensaver too.) To add talvex to XScreenSaver: in\n"
    "~/.xscreensaver (run xscreensaver-settings once to make it), add the line\n"
    "  talvex -root \\n\\\n"
    "to the programs: list; then pick Talvex in xscreensaver-settings.\n"
    "Other arguments are ignored, as the original program ignored them.\n"
    "\n"
    "Exit status:\n"
    "  0  the catalogue could not be loaded (the message says why); --help, --version\n"
    "  1  the flight ended\n"
    "  2  no display can be used (or its X server went away), or a setting below\n"
    "     has a bad value\n"
    "\n"
    "Settings (environment variables, checked before anything is loaded):\n";

}  // namespace

bool answer_command_line(int argc, char* const* argv, std::FILE* out)
{
    // The request must stand alone: with a second argument, such as "--help -root", this returns
    // false and the words are left to read_command_line. Both dashes are required here, unlike for
    // the options read there.
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("talvex " TALVEX_VERSION "\n", out);
        return true;
    }
    if (std::strcmp(argv[1], "--help") != 0)
        return false;
    std::fputs(about, out);
    // This continues the fixed text, whose last line is the heading for these rows.
    for (int i = 0; i < setting_count; i++) {
        const Setting& s = settings[i];
        std::fprintf(out, "  %s=%s\n      %s\n", s.name, s.value, s.meaning);
    }
    return true;
}

namespace {

// The option's name without its dashes (one or two), or nullptr when word
// is no option.
const char* option_name(const char* word)
{
    if (word[0] != '-')
        return nullptr;
    // At most two dashes are dropped: "--root" and "-root" both give "root". A lone "-" gives an
    // empty name and "---root" gives "-root"; neither matches an option, so both are passed over.
    return word[1] == '-' ? word + 2 : word + 1;
}

}  // namespace

// Accumulates the digits by hand, so signs, spaces and trailing characters are refused. "0x1A"
// gives 1, then 1 * 16 + 10 = 26; "010" has no x and is read as decimal 10. A null text is
// accepted as input and refused, which read_command_line relies on when the value is missing. id
// is written only on success.
bool parse_window_id(const char* text, unsigned long& id)
{
    if (!text || !*text)
        return false;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    // A bare "0x" has a prefix but no digits; without this test it would pass through the loop
    // untouched as 0.
    if (!*digits)
        return false;
    unsigned long long n = 0;
    for (const char* p = digits; *p; p++) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        n = n * (hex ? 16 : 10) + unsigned(d);
        // Testing after every digit also prevents overflow: n is at most 0x1FFFFFFF before the
        // next step, and 16 times that plus 15 fits easily in 64 bits, however long the text is.
        if (n > 0x1FFFFFFFull)  // X's resource IDs have 29 bits
            return false;
    }
    if (n == 0)
        return false;
    id = (unsigned long)n;
    return true;
}

namespace {

// The upper limit for -delay; the error message and the help text spell out the same number and
// have to change with it.
constexpr unsigned long long longest_delay_us = 1000000;

}  // namespace

bool read_command_line(int argc, char* const* argv, CommandLine& out, std::string& why)
{
    // Options are collected in a local copy, so a failure halfway leaves out untouched. When an
    // option is repeated, the later one replaces the earlier value.
    CommandLine read;
    for (int i = 1; i < argc; i++) {
        const char* name = option_name(argv[i]);
        // A value written as a separate word does not normally get here, because valued has
        // already moved i past it.
        if (!name)
            continue;
        // An option with a value: "-name value" or "--name=value".
        const auto valued = [&](const char* option, const char*& value) {
            const size_t n = std::strlen(option);
            // The character after the matched part must end the name or be '='. So "seed" and
            // "seed=5" match "seed", while "seedling" does not and is passed over.
            if (std::strncmp(name, option, n) != 0 || (name[n] != '\0' && name[n] != '='))
                return false;
            // With '=' the value is the rest of the same word, possibly empty. Otherwise the next
            // word is taken whatever it looks like, even "-root", and i, captured by reference,
            // advances so that the loop skips it. At the end of the line value becomes nullptr.
            value = name[n] == '=' ? name + n + 1 : (i + 1 < argc ? argv[++i] : nullptr);
            return true;
        };
        const char* value = nullptr;
        unsigned long long n = 0;
        // The two flags are compared whole, so "-root=1" is not taken as -root but passed over
        // like an unknown word.
        if (std::strcmp(name, "autopilot") == 0) {
            read.autopilot = true;
        } else if (std::strcmp(name, "root") == 0) {
            read.root = true;
        } else if (valued("window-id", value)) {
            if (!parse_window_id(value, read.window_id)) {
                // The argument is repeated in the message, so it goes through shown, which turns
                // control bytes into '?' and keeps the message on one line. The null test comes
                // first because a null pointer cannot be appended to a std::string.
                why = shown(value ? std::string("-window-id ") + value +
                                        ": not a window's ID (decimal, or 0x and hex digits)"
                                  : "-window-id: the window's ID is missing");
                return false;
            }
            read.window_id_given = true;
        } else if (valued("seed", value)) {
            // The limit is the largest uint32_t, the type the seed is narrowed to below.
            if (!whole_number(value, 0xFFFFFFFFull, n)) {
                why = shown(std::string("-seed ") + (value ? value : "") +
                            ": the autopilot's seed is a whole number from 0 to 4294967295");
                return false;
            }
            read.seed_given = true;
            read.seed = uint32_t(n);
        } else if (valued("delay", value)) {
            if (!whole_number(value, longest_delay_us, n)) {
                why = shown(std::string("-delay ") + (value ? value : "") +
                            ": the time between pictures is a whole number of microseconds from 0 to 1000000");
                return false;
            }
            // The flag lets a caller tell an explicit "-delay 0" from no -delay at all, since
            // delay_us is 0 in both cases.
            read.delay_given = true;
            read.delay_us = long(n);
        } else if (valued("catalogue", value)) {
            // Both a missing word and an empty one ("-catalogue=") are refused, so an empty
            // catalogue in the result means the option was not given. Whether the path exists is
            // not checked here.
            if (!value || !*value) {
                why = "-catalogue: the catalogue (talvex.dat, or its folder) is missing";
                return false;
            }
            read.catalogue = value;
        }
    }
    out = read;
    return true;
}

}  // namespace pc
