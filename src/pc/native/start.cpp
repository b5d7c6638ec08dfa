// Where the process starts. The program's main takes no arguments and reads
// no environment; it is built under the name talvex_program_main, and this
// main of the host runs first: it answers --help and --version, reads the
// host's settings and the options of the autopilot and the screensaver,
// puts the PC together from the native ports, and then runs the program,
// whose result is the exit status. When the program found no catalogue, the
// host says where the bundled one is.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/config/command_line.h"
#include "pc/core/machine.h"
#include "pc/native/installed_catalogue.h"
#include "pc/native/native_ports.h"
#include "pc/native/way_home.h"
#include "pc/terminal/tty/terminal_session.h"
#include "pc/dos/pc.h"
#include "pc/dos/pc_calls.h"
#include "pc/config/settings.h"
#include "pc/config/shown.h"
#include "pc/window/sdl_video.h"

int talvex_program_main();

namespace {

// The X server went away under the window: the line the console left open
// is ended, one line says what happened, the terminal is put back, and the
// program ends at once as a failure (nothing more may be asked of Xlib, nor
// of what holds the window).
[[noreturn]] void display_lost(const char* why)
{
    pc::terminal::end_line();
    std::fprintf(stderr, "talvex: %s\n", why);
    pc::terminal::restore();
    _exit(2);
}

// Standard input, output and error that were closed when the process began
// are opened on /dev/null before anything else opens a file: otherwise the
// first file opened (the X server's connection, a recording) would take the
// descriptor, and the console or a message would be written into it.
void fill_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The screensaver (-root, -window-id ID, XScreenSaver's conventions): the
// autopilot flies in that window, or on the root window, or in the one
// XSCREENSAVER_WINDOW names when -root is given, as XScreenSaver's own
// hacks take it for their root.
bool read_screensaver(const pc::CommandLine& command, pc::HostSettings& settings, std::string& error)
{
    if (!command.root && !command.window_id_given)
        return true;
    settings.screensaver = true;
    settings.autopilot = true;
    if (command.window_id_given) {
        settings.screensaver_window = command.window_id;
        return true;
    }
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    if (named && *named && !pc::parse_window_id(named, settings.screensaver_window)) {
        error = pc::shown(std::string("XSCREENSAVER_WINDOW=") + named + ": not a window's ID");
        return false;
    }
    return true;
}

// A path the host writes to, made absolute before the current directory
// changes (to the installed catalogue's, or the one -catalogue names).
void keep_absolute(std::string& path, const std::string& from)
{
    if (!path.empty() && path[0] != '/')
        path = from + "/" + path;
}

// -catalogue PATH: the folder holding the talvex.dat to fly, or that file
// itself, becomes the current directory (the program reads talvex.dat
// there). False, with why, when it is neither.
bool go_to_catalogue(const std::string& path, std::string& why)
{
    struct stat st {};
    std::string folder = path;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name != "talvex.dat") {
            why = pc::shown("-catalogue " + path + ": the program reads only a file named talvex.dat (or give its folder)");
            return false;
        }
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    if (chdir(folder.c_str()) != 0) {
        why = pc::shown("-catalogue " + path + ": " + std::strerror(errno));
        return false;
    }
    if (access("talvex.dat", R_OK) != 0) {
        why = pc::shown("-catalogue " + path + ": no readable talvex.dat there: " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    fill_closed_standard_descriptors();
    if (pc::answer_command_line(argc, argv, stdout)) {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "talvex: cannot write the answer: %s\n", std::strerror(errno));
        return 2;
    }
    pc::HostSettings settings;
    std::string error;
    std::vector<std::string> warnings;
    if (!pc::read_settings(environ, settings, error, warnings)) {
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }
    pc::CommandLine command;
    if (!pc::read_command_line(argc, argv, command, error) || !read_screensaver(command, settings, error)) {
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "talvex: %s\n", warning.c_str());
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }
    if (command.autopilot)
        settings.autopilot = true;
    if (command.seed_given) {
        settings.autopilot_seed_given = true;
        settings.autopilot_seed = command.seed;
    }
    if (command.delay_given)
        settings.picture_interval_us = command.delay_us;
    if (settings.screensaver || !command.catalogue.empty()) {
        const std::string here = pc::current_directory();
        if (!here.empty()) {
            keep_absolute(settings.record, here);
            keep_absolute(settings.frame_times, here);
        }
    }
    if (!command.catalogue.empty() && !go_to_catalogue(command.catalogue, error)) {
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }

    // The screensaver's terminal, if it has one, is not its own: it is left
    // as it is (not even its settings are looked at), and its keys to
    // whoever reads them.
    std::unique_ptr<pc::Console> console;
    std::unique_ptr<pc::KeySource> keys;
    // A warning (a misspelt setting) is told at once, except on a terminal
    // the program clears as it starts: there it is told just after the
    // clear, above the load report, once, and stays there while the key
    // wait lasts.
    if (settings.screensaver) {
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "talvex: %s\n", warning.c_str());
        console = std::make_unique<pc::ScreensaverConsole>();
        keys = std::make_unique<pc::NoKeys>();
        signal(SIGPIPE, SIG_IGN);
        pc::use_installed_catalogue();
    } else {
        auto on_stdout = std::make_unique<pc::StdoutConsole>();
        on_stdout->tell_after_clear(warnings);
        console = std::move(on_stdout);
        keys = std::make_unique<pc::StdinKeys>();
        pc::terminal::start();
    }
    pc::on_display_lost(display_lost);
    pc::SystemClock clock;
    pc::NativeScreens screens(settings);
    pc::CaptureFolder captures;
    int status;
    {
        pc::Machine machine(settings, pc::Ports{*console, *keys, clock, screens, captures}, pc::vmem);
        pc::run_on(&machine);
        status = talvex_program_main();
        console->flush();
        // No catalogue here: after the program's own words, where to find one.
        if (status == 0) {
            const std::string way = pc::way_home();
            if (!way.empty()) {
                pc::terminal::end_line();
                std::fprintf(stderr, "%s\n", way.c_str());
            }
        }
        machine.linger();
        pc::run_on(nullptr);
    }
    return status;
}
