// The PC's ports: all that its core (pc/machine.h) asks of the machine it
// runs on. Each backend (the native start-up and terminal, the window, the
// terminal display, the web page, the tests' fakes) is an adapter behind
// these; none of them restates a rule of the PC.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pc/dos/frame.h"
#include "pc/input/input.h"
#include "pc/input/mouse_driver.h"

namespace pc {

class TextConsole;

// The text screen as a picture: 80 x 25 cells of 8 x 16 pixels, as the VGA's
// text mode drew them.
constexpr int console_picture_width = 640;
constexpr int console_picture_height = 400;

// The text console's output.
class Console {
public:
    virtual ~Console() = default;
    // Console bytes exactly as the program wrote them.
    virtual void write(const char* text, size_t n) = 0;
    // Clears the text screen.
    virtual void clear() = 0;
    // Everything written is out (before a wait for a key, a mode switch).
    virtual void flush() {}
    // While the console has waited a while for a key: what a key does, told
    // where the user looks, in a way that leaves no trace once it is gone;
    // "" takes it away again. The console's bytes stay as the program wrote
    // them.
    virtual void hint(const std::string& text) { (void)text; }
    // A line of the host's for the user on standard error ("talvex: "
    // before it), where no screen shows the host's notices: a capture that
    // failed, or one saved after the flight.
    virtual void tell(const std::string& line);
    // No screen can show the flight: says why (one line) and ends the
    // program with status 2, everything put back as it was.
    [[noreturn]] virtual void give_up(const std::string& why) = 0;
};

// Keys typed at the console: the terminal, a pipe, the page's keyboard.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Takes in what is waiting (a pipe only as much as the keyboard buffer
    // has room for, so nothing is lost), waiting up to wait_ms milliseconds
    // for the first of it. Returns whether it waited (a source that cannot
    // wait, or has ended, returns at once and says so).
    virtual bool poll(Input& input, int wait_ms) = 0;
    // The keys have ended for good (piped input at its end, a terminal that
    // hung up).
    virtual bool ended() const { return false; }
};

// The clock the PC paces itself by.
class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds on a clock that never goes back.
    virtual long long now_us() = 0;
    // Sleeps until the deadline (in now_us's microseconds) without spinning.
    virtual void sleep_until_us(long long deadline) = 0;
};

// The frame handed to a screen: the pixels to show, and which rows differ
// from the frame presented before on that screen.
struct FrameUpdate {
    const unsigned char* pixels;  // 320 x 200 palette indices
    // The frame presented before, meaningful in the changed rows only (the
    // others are the same as pixels); nullptr for a screen that does not
    // draw from it (Screen::draws_from_before).
    const unsigned char* before;
    const bool* row_changed;  // frame_height flags
    int first_changed = 0;    // the changed rows lie in [first_changed, end_changed)
    int end_changed = 0;
    bool all = false;  // every row counts as changed (a new screen, a new mode)

    bool changed() const { return first_changed < end_changed; }
};

// Where the frame (and, for a window, the console) is shown. A screen is
// also the mouse's home, and may be a source of input itself (the window's
// events; the terminal display reads the terminal's keys and mouse reports).
class Screen : public MouseHome {
public:
    virtual ~Screen() = default;

    // Shows the frame.
    virtual void present(const FrameUpdate& frame) = 0;

    // Takes in the screen's pending input into the PC's input.
    virtual void pump(Input& input) = 0;

    // Whether the screen draws from the frame presented before (a window
    // that paints only around the pixels that changed); the machine keeps a
    // copy of it only for such a screen.
    virtual bool draws_from_before() const { return false; }

    // While it shows, the screen reads the console's keys itself (the
    // terminal display: the keys and the mouse reports come in one stream).
    virtual bool reads_console_input() const { return false; }

    // Shows the text console instead of the frame, until the next present
    // (a window with TALVEX_CONSOLE=window). The pointer is free meanwhile.
    virtual void show_console(const TextConsole& console) { (void)console; }

    // The window's title, the page's status: what the PC says to the user.
    virtual void set_title(const std::string& title) { (void)title; }

    // A short line of the host's over the picture (an on-screen display:
    // a capture saved, a recording, the autopilot, an empty sky), drawn
    // over what is shown and never into the frame, so that no capture has
    // it; "" takes it away. The PC decides what it says and for how long.
    virtual void show_notice(const std::string& text) { (void)text; }

    // Whether the screen is drawn where standard error shows (the terminal
    // display on its terminal): the PC's messages then go to its notice
    // alone, not over the picture.
    virtual bool covers_standard_error() const { return false; }

    // The console as the screen shows it, while it does (show_console): a
    // text-mode picture of console_picture_width x console_picture_height,
    // one brightness a pixel (0 black .. 255 the text's light grey), rows
    // top first. False when the screen shows no console.
    virtual bool console_picture(unsigned char* brightness) { (void)brightness; return false; }

    virtual void toggle_full_screen() {}

    // Whether anyone can see it and type into it: not so for SDL's drivers
    // that show nothing (offscreen, dummy), used by scripts and tests.
    virtual bool seen() const { return true; }

    bool has_mouse() const override { return true; }
    void show_cursor(bool shown) override { (void)shown; }
};

// Opens screens.
class Screens {
public:
    virtual ~Screens() = default;
    // The screen of the flight (mode 13h); nullptr, with why, when none opens.
    virtual std::unique_ptr<Screen> open_flight(std::string& why) = 0;
    // A window that shows the text console as well as the flight
    // (TALVEX_CONSOLE=window); nullptr, with why, when none opens.
    virtual std::unique_ptr<Screen> open_console(std::string& why)
    {
        why = "the console cannot be shown in a window here";
        return nullptr;
    }
};

// Where a capture is to be written, as found at the capture.
struct CaptureDirectory {
    std::string path;         // "" when no place can take it
    std::string passed_over;  // the places tried before it and why they would not do ("" none)

    // Why a capture failed, with every place tried: why it failed in path,
    // after the places passed over.
    std::string why_not(const std::string& why) const
    {
        if (path.empty())
            return passed_over;
        return passed_over.empty() ? why : passed_over + "; and " + why;
    }
};

// Where screenshots and recordings are written.
class CaptureFiles {
public:
    virtual ~CaptureFiles() = default;
    // The directory to write them in.
    virtual CaptureDirectory directory() = 0;
    // A capture file is complete (the page hands it to the browser).
    virtual void saved(const std::string& path) { (void)path; }
};

struct Ports {
    Console& console;
    KeySource& keys;
    Clock& clock;
    Screens& screens;
    CaptureFiles& captures;
};

}  // namespace pc
