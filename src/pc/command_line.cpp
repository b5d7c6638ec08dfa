/*
 * Answers a command line that is just --help or --version by writing to the stream the caller
 * passes, and tells through its return value whether the request was one of these two. The help is
 * a fixed text followed by one entry for each row of the settings table, so a new row shows up in
 * the help without a change here.
 */
#include "pc/command_line.h"

#include <cstring>

#include "pc/settings.h"

#ifndef TALVEX_VERSION
// Used only when the build has not defined the macro. It must expand to a string literal, because
// the --version answer joins it to its neighbours at compile time: "talvex " "0.1.0" "\n" becomes
// one string.
#define TALVEX_VERSION "0.1.0"
#endif

namespace pc {

namespace {

// The last line introduces the settings, so the table has to be printed straight after this text.
constexpr char about[] =
    "Usage: talvex\n"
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
    "    Ctrl+Shift+F5          (Ctrl+Alt+F5 too, where the system leaves it)\n"
    "  Alt+Enter                full screen (window)\n"
    "Pictures go to the current directory, or where it cannot be written to the\n"
    "pictures folder (XDG_PICTURES_DIR, else ~/Pictures) under talvex/; the title\n"
    "names the file. (Desktops often keep PrintScreen for themselves.)\n"
    "In a terminal, the view keeps turning while the pointer rests at the picture's\n"
    "left or right edge, and tilting at its top or bottom edge.\n"
    "Ctrl+C ends the program; closing the window ends the flight like Esc. Other\n"
    "arguments are ignored, as the original program ignored them.\n"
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
    // argv[0] is counted too, so 2 means exactly one argument: "--help x" gives 3 and writes
    // nothing. The test also comes before the first use of argv[1].
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("talvex " TALVEX_VERSION "\n", out);
        return true;
    }
    if (std::strcmp(argv[1], "--help") != 0)
        return false;
    std::fputs(about, out);
    // Rows appear in table order, each as NAME=value and then its meaning on a line of its own,
    // indented by six spaces.
    for (int i = 0; i < setting_count; i++) {
        const Setting& s = settings[i];
        std::fprintf(out, "  %s=%s\n      %s\n", s.name, s.value, s.meaning);
    }
    return true;
}

}  // namespace pc
