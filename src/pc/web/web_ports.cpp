#include "pc/web/web_ports.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pc/config/key_map.h"
#include "pc/core/palette.h"
#include "pc/web/page_bridge.h"

namespace pc {

namespace {

// A run the page has replaced ends here, wherever it is waiting.
void stop_if_cancelled()
{
    if (talvex_page_cancelled())
        std::exit(0);
}

// The canvas as the screen of the flight and the mouse driver's home: it has
// a mouse, and hiding the cursor lets a click capture the pointer.
class Canvas : public Screen {
public:
    Canvas() { talvex_page_set_mode(0x13); }
    ~Canvas() override
    {
        talvex_page_show_cursor(1);
        talvex_page_set_mode(0x03);
    }
    void present(const FrameUpdate& frame) override { talvex_page_present(frame.pixels); }
    void pump(Input& input) override
    {
        int32_t pointer[6];
        talvex_page_pointer(pointer);
        input.mouse.add_motion(pointer[0], pointer[1]);
        input.mouse.buttons = unsigned(pointer[2]) & 7;
        input.mouse.set_position_in_frame(pointer[3], pointer[4]);
        input.arrows_held = unsigned(pointer[5]) & 15;
    }
    void show_cursor(bool shown) override { talvex_page_show_cursor(shown ? 1 : 0); }
    void set_title(const std::string& title) override { talvex_page_set_title(title.c_str()); }
    void show_notice(const std::string& text) override { talvex_page_notice(text.c_str()); }
};

}  // namespace

void start_page()
{
    talvex_page_set_palette(&vga_palette8()[0].r);
    talvex_page_set_keys(named_keys_json().c_str());
}

void PageConsole::write(const char* text, size_t n) { talvex_page_console_write(text, int(n)); }

void PageConsole::clear() { talvex_page_console_clear(); }

void PageConsole::hint(const std::string& text) { talvex_page_hint(text.c_str()); }

void PageConsole::give_up(const std::string& why)
{
    std::fprintf(stderr, "talvex: %s\n", why.c_str());
    talvex_page_ended(2);
    std::exit(2);
}

bool PageKeys::poll(Input& input, int)
{
    constexpr HostKey host_keys[] = {HostKey::none, HostKey::full_screen, HostKey::screenshot, HostKey::record};
    for (int key = talvex_page_next_host_key(); key > 0; key = talvex_page_next_host_key())
        if (key < 4)
            input.host_key(host_keys[key]);
    while (input.keys.room() > 0) {
        const int code = talvex_page_next_key();
        if (code < 0)
            break;
        input.keys.push(uint8_t(code));
    }
    return false;  // the page cannot wait here; the PC's clock sleeps instead
}

long long PageClock::now_us() { return (long long)(emscripten_get_now() * 1000.0); }

// A browser timer takes whole milliseconds, fires late by a fairly steady
// amount (about 0.2 ms in an idle page, 0.5 to 1 ms while the page draws 50
// frames a second), and one asked for less than 4 ms from inside another
// timer's callback (as every Asyncify wake-up is) waits at least 4 ms. So
// the wait is one timer, asked for the time left less the lateness seen so
// far, rounded: it ends within about half a millisecond of the deadline, on
// either side, and never spins.
void PageClock::sleep_until_us(long long deadline)
{
    const double now = emscripten_get_now();
    const double left = double(deadline) / 1000.0 - now;
    if (left <= 0.5) {
        stop_if_cancelled();
        return;
    }
    const double ask = std::max(0.0, std::round(left - lateness_ms_));
    emscripten_sleep(unsigned(ask));
    // The estimate follows the median lateness in small steps, so a wait
    // made very late (the tab in the background, a busy machine) moves it
    // only a little.
    const double late = emscripten_get_now() - now - ask;
    lateness_ms_ = std::clamp(lateness_ms_ + (late > lateness_ms_ ? 0.02 : -0.02), 0.0, 3.0);
    stop_if_cancelled();
}

std::unique_ptr<Screen> PageScreens::open_flight(std::string&) { return std::make_unique<Canvas>(); }

void PageCaptures::saved(const std::string& path) { talvex_page_saved(path.c_str()); }

}  // namespace pc
