#include "pc/config/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/config/paths.h"
#include "pc/config/shown.h"
#include "pc/config/whole_number.h"

namespace pc {

namespace {

bool one_of(const char* value, const char* const* words, const char* list, std::string& why)
{
    for (; *words; words++)
        if (std::strcmp(value, *words) == 0)
            return true;
    why = std::string("it can be ") + list;
    return false;
}

bool window_or_terminal(const char* value, std::string& why)
{
    static const char* const words[] = {"window", "terminal", nullptr};
    return one_of(value, words, "window or terminal", why);
}

bool terminal_graphics(const char* value, std::string& why)
{
    static const char* const words[] = {"auto", "sixel", "kitty", "braille", nullptr};
    return one_of(value, words, "auto, sixel, kitty or braille", why);
}

// Whether a file can be made in the existing directory dir.
bool can_write_in(const std::string& dir, std::string& why)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = dir + " is not a directory";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        why = "cannot write in " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A directory that is there, or can be made with its missing parents (the
// nearest one that is there must be a directory one can write in). Nothing
// is made here.
bool directory_possible(const std::string& path, std::string& why)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return can_write_in(path, why);
    if (errno != ENOENT && errno != ENOTDIR) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    const std::string parent = directory_of(path);
    if (parent == path) {
        why = path + ": " + std::strerror(ENOENT);
        return false;
    }
    return directory_possible(parent, why);
}

// A file that can be written: an existing file one may write, or a new one
// in a directory one can write in (or make, when make_parents).
bool file_possible(const std::string& path, bool make_parents, std::string& why)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = path + " is a directory";
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            why = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    return make_parents ? directory_possible(directory_of(path), why) : can_write_in(directory_of(path), why);
}

// A FIFO would hold the program up until someone reads it; a link is not
// followed where the host makes a file. Both are refused before anything
// starts.
bool plain_name(const std::string& path, bool links_too, std::string& why)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return true;
    if (S_ISFIFO(st.st_mode)) {
        why = path + " is a FIFO: name a file";
        return false;
    }
    if (links_too && S_ISLNK(st.st_mode)) {
        why = path + " is a symbolic link (not followed): name the file itself";
        return false;
    }
    return true;
}

// A directory for the frames as PNG pictures, made when missing; or one
// animated GIF file, written under a temporary name in its directory (made
// when missing) and then put in place, so the directory must take new files.
bool record_target(const char* value, std::string& why)
{
    const std::string path = value;
    if (names_gif(path))
        return plain_name(path, false, why) && directory_possible(directory_of(path), why) &&
               file_possible(path, true, why);
    return directory_possible(path, why);
}

bool times_file(const char* value, std::string& why)
{
    return plain_name(value, true, why) && file_possible(value, false, why);
}

bool zero_or_one(const char* value, std::string& why)
{
    static const char* const words[] = {"0", "1", nullptr};
    return one_of(value, words, "1 (on) or 0 (off)", why);
}

// A seed: a whole number from 0 to 4294967295, in decimal.
bool seed_number(const char* value, std::string& why)
{
    unsigned long long n;
    if (!whole_number(value, 0xFFFFFFFFull, n)) {
        why = "it can be a whole number from 0 to 4294967295";
        return false;
    }
    return true;
}

constexpr char prefix[] = "TALVEX_";

void store_display(const char* value, HostSettings& s)
{
    s.display = std::strcmp(value, "terminal") == 0 ? HostSettings::Display::terminal
                                                     : HostSettings::Display::window;
}
void store_console(const char* value, HostSettings& s) { s.console_in_window = std::strcmp(value, "window") == 0; }
void store_record(const char* value, HostSettings& s) { s.record = value; }
void store_terminal_graphics(const char* value, HostSettings& s) { s.terminal_graphics = value; }
void store_frame_times(const char* value, HostSettings& s) { s.frame_times = value; }
void store_autopilot(const char* value, HostSettings& s) { s.autopilot = std::strcmp(value, "1") == 0; }
void store_autopilot_seed(const char* value, HostSettings& s)
{
    s.autopilot_seed = uint32_t(std::strtoul(value, nullptr, 10));
    s.autopilot_seed_given = true;
}

}  // namespace

const Setting settings[] = {
    {"TALVEX_DISPLAY", "window|terminal",
     "the flight in a window or in the terminal (default: a window if one opens)",
     window_or_terminal, store_display},
    {"TALVEX_CONSOLE", "window|terminal",
     "window: the text console in the window too, as on a PC's screen", window_or_terminal, store_console},
    {"TALVEX_TERMINAL_GRAPHICS", "auto|sixel|kitty|braille",
     "in a terminal: a sixel or kitty picture, or Braille (default: it is asked)",
     terminal_graphics, store_terminal_graphics},
    {"TALVEX_RECORD", "DIR|FILE.gif",
     "every frame shown as DIR/000001.png, ... (320 x 200), or one animated GIF", record_target,
     store_record},
    {"TALVEX_FRAME_TIMES", "FILE", "the moment each frame was shown, one line a frame, to FILE",
     times_file, store_frame_times},
    {"TALVEX_AUTOPILOT", "1",
     "the autopilot flies; a key or the mouse takes over (or --autopilot)", zero_or_one, store_autopilot},
    {"TALVEX_AUTOPILOT_SEED", "N",
     "the autopilot's seed, 0 to 4294967295: one seed, one flight (default: new)",
     seed_number, store_autopilot_seed},
};
const int setting_count = int(sizeof settings / sizeof settings[0]);

bool read_settings(char* const* environment, HostSettings& out, std::string& error,
                   std::vector<std::string>& warnings)
{
    HostSettings read;
    for (char* const* entry = environment; entry && *entry; entry++) {
        const char* text = *entry;
        if (std::strncmp(text, prefix, sizeof prefix - 1) != 0)
            continue;
        const char* equals = std::strchr(text, '=');
        if (!equals)
            continue;
        const std::string name(text, size_t(equals - text));
        const char* value = equals + 1;
        const Setting* setting = nullptr;
        for (const Setting& s : settings)
            if (name == s.name)
                setting = &s;
        if (!setting) {
            warnings.push_back(shown(name) + " is no setting of talvex; left alone");
            continue;
        }
        if (!*value)
            continue;
        std::string why;
        if (setting->usable && !setting->usable(value, why)) {
            error = shown(name + "=" + value + ": " + why);
            return false;
        }
        setting->store(value, read);
    }
    // The console can be shown in the window only when there is one.
    if (read.console_in_window && read.display == HostSettings::Display::terminal) {
        error = "TALVEX_CONSOLE=window: the console can be shown in the window only, and TALVEX_DISPLAY is terminal";
        return false;
    }
    out = read;
    return true;
}

bool check_settings(char* const* environment, std::string& error, std::vector<std::string>& warnings)
{
    HostSettings ignored;
    return read_settings(environment, ignored, error, warnings);
}

}  // namespace pc
