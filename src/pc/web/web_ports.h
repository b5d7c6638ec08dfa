// The ports of the PC in a web page: the console is text in the page, the
// keys and the pointer come from the page's events, mode 13h is a canvas,
// the clock sleeps through Asyncify, and captures are handed to the browser
// as downloads.
#pragma once

#include "pc/core/ports.h"

namespace pc {

class PageConsole : public Console {
public:
    void write(const char* text, size_t n) override;
    void clear() override;
    void hint(const std::string& text) override;
    [[noreturn]] void give_up(const std::string& why) override;
};

// The page's keys, taken as the keyboard buffer has room (the page keeps
// the rest), so a burst of typing loses nothing; the page's host keys too.
class PageKeys : public KeySource {
public:
    bool poll(Input& input, int wait_ms) override;
};

// emscripten_get_now's clock; a run the page has replaced ends in its sleep.
class PageClock : public Clock {
public:
    long long now_us() override;
    void sleep_until_us(long long deadline) override;

private:
    double lateness_ms_ = 0.5;  // how late the browser's timer fires (its median)
};

class PageScreens : public Screens {
public:
    std::unique_ptr<Screen> open_flight(std::string& why) override;
};

// Captures are written in the program's own file system (its current
// directory) and handed to the page once complete.
class PageCaptures : public CaptureFiles {
public:
    CaptureDirectory directory() override { return {".", ""}; }
    void saved(const std::string& path) override;
};

// Gives the page what it needs to know at the start.
void start_page();

}  // namespace pc
