// Fake ports for the PC's core: a console that keeps what it is given, a pipe
// of keys, a clock that only moves when the PC sleeps or waits, screens whose
// input the test scripts, and a scratch directory for captures.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/core/ports.h"
#include "pc/core/text_console.h"

namespace fake {

// What give_up ends the program with, as an exception the test can catch.
struct GaveUp : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Console : pc::Console {
    std::string text;
    int clears = 0;
    int flushes = 0;
    std::vector<std::string> hints;  // every hint given, "" when taken away
    std::vector<std::string> told;   // the lines for standard error
    void tell(const std::string& line) override { told.push_back(line); }
    void write(const char* t, size_t n) override { text.append(t, n); }
    void clear() override { clears++; }
    void flush() override { flushes++; }
    void hint(const std::string& h) override { hints.push_back(h); }
    [[noreturn]] void give_up(const std::string& why) override { throw GaveUp(why); }
};

struct Clock : pc::Clock {
    long long now = 1'000'000;
    int sleeps = 0;
    long long now_us() override { return now; }
    void sleep_until_us(long long deadline) override
    {
        sleeps++;
        if (deadline > now)
            now = deadline;
    }
};

// Piped standard input: bytes taken as the buffer has room; at their end the
// input has ended (when ends is set). The bytes come once the clock reaches
// bytes_from_us (a user who types after a while). A wait moves the clock on.
struct Pipe : pc::KeySource {
    explicit Pipe(Clock& c) : clock(c) {}
    Clock& clock;
    std::deque<unsigned char> bytes;
    long long bytes_from_us = 0;
    bool ends = true;
    bool at_end = false;
    int polls = 0;
    bool poll(pc::Input& input, int wait_ms) override
    {
        polls++;
        if (at_end)
            return false;
        if (!bytes.empty() && clock.now < bytes_from_us) {
            clock.now = std::min(bytes_from_us, clock.now + 1000LL * wait_ms);
            return wait_ms > 0;
        }
        if (bytes.empty()) {
            if (ends) {
                at_end = true;
                return false;
            }
            clock.now += 1000LL * wait_ms;
            return wait_ms > 0;
        }
        while (!bytes.empty() && input.keys.room() > 0) {
            input.keys.push(bytes.front());
            bytes.pop_front();
        }
        return wait_ms > 0;
    }
    bool ended() const override { return at_end; }
};

// One present as the screen saw it.
struct Presented {
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> before;  // empty when the screen was given none
    std::vector<bool> rows;  // the changed rows
    int first = 0, end = 0;
    bool all = false;
};

struct Screen : pc::Screen {
    // What the screen knows of itself, kept by the test after the PC drops
    // the screen.
    struct Record {
        std::vector<Presented> presents;
        int pumps = 0;
        int consoles_shown = 0;
        std::string console_row0;  // the top row of the console last shown
        std::vector<std::string> titles;
        std::vector<std::string> notices;  // every notice given, "" when taken away
        bool cursor_shown = true;
        bool gone = false;
        int full_screen_toggles = 0;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    // Run at every pump, to give input.
    std::function<void(pc::Input&)> on_pump;
    bool is_seen = true;
    // The console's picture while it is shown (empty: the screen has none).
    std::vector<unsigned char> console_pixels;
    bool showing_console = false;
    bool from_before = false;  // draws from the frame before, as a window does
    bool covers_stderr = false;  // drawn where standard error shows, as the terminal display is

    ~Screen() override { record->gone = true; }
    void present(const pc::FrameUpdate& f) override
    {
        showing_console = false;
        Presented p;
        p.pixels.assign(f.pixels, f.pixels + pc::frame_bytes);
        if (f.before)
            p.before.assign(f.before, f.before + pc::frame_bytes);
        p.rows.assign(f.row_changed, f.row_changed + pc::frame_height);
        p.first = f.first_changed;
        p.end = f.end_changed;
        p.all = f.all;
        record->presents.push_back(p);
    }
    void pump(pc::Input& input) override
    {
        record->pumps++;
        if (on_pump)
            on_pump(input);
    }
    void show_console(const pc::TextConsole& console) override
    {
        showing_console = true;
        record->consoles_shown++;
        record->console_row0.clear();
        for (int c = 0; c < pc::TextConsole::columns; c++)
            record->console_row0 += char(console.at(c, 0));
    }
    void set_title(const std::string& t) override { record->titles.push_back(t); }
    void show_notice(const std::string& t) override { record->notices.push_back(t); }
    bool covers_standard_error() const override { return covers_stderr; }
    bool console_picture(unsigned char* brightness) override
    {
        if (!showing_console || console_pixels.empty())
            return false;
        std::copy(console_pixels.begin(), console_pixels.end(), brightness);
        return true;
    }
    void toggle_full_screen() override { record->full_screen_toggles++; }
    bool seen() const override { return is_seen; }
    bool draws_from_before() const override { return from_before; }
    void show_cursor(bool shown) override { record->cursor_shown = shown; }
};

// Opens the screens the test prepared (or none: why).
struct Screens : pc::Screens {
    std::function<std::unique_ptr<Screen>()> make = [] { return std::make_unique<Screen>(); };
    std::vector<std::shared_ptr<Screen::Record>> opened;
    std::function<void(Screen&)> prepare;  // set input hooks on a screen as it opens
    int flights = 0, consoles = 0;
    std::string refuse;  // non-empty: no screen opens, for this reason
    std::unique_ptr<pc::Screen> open(std::string& why)
    {
        if (!refuse.empty()) {
            why = refuse;
            return nullptr;
        }
        auto s = make();
        if (prepare)
            prepare(*s);
        opened.push_back(s->record);
        return s;
    }
    std::unique_ptr<pc::Screen> open_flight(std::string& why) override
    {
        flights++;
        return open(why);
    }
    std::unique_ptr<pc::Screen> open_console(std::string& why) override
    {
        consoles++;
        return open(why);
    }
};

struct Captures : pc::CaptureFiles {
    std::string dir;
    std::string passed_over;  // the places tried before dir
    std::vector<std::string> saved_paths;
    pc::CaptureDirectory directory() override { return {dir, passed_over}; }
    void saved(const std::string& path) override { saved_paths.push_back(path); }
};

}  // namespace fake
