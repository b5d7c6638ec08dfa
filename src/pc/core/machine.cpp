#include "pc/core/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/dos/interrupts.h"

namespace pc {

namespace {

// The title names the controls; the program's own texts say nothing of them.
constexpr const char* flight_title =
    "talvex - mouse turns, left button faster, right button slower, Esc ends";
// How long the title tells of a screenshot saved, or not saved.
constexpr long long note_us = 2'000'000;
// How long a notice stays over the picture: long enough to read a path.
constexpr long long notice_us = 4'000'000;
// The keys that end a recording, named where a recording is told of: the
// pair every backend reads (PrintScreen is not sent by terminals).
constexpr const char* recording_ends = "Ctrl+F6 ends it";
// While text pours out, the window shows the console at most this often.
constexpr long long console_every_us = 50'000;
// The key wait looks at its sources this often while a screen is open
// (which has input of its own), and waits on the console's keys this long
// otherwise.
constexpr int key_wait_with_screen_ms = 10;
constexpr int key_wait_ms = 1000;
// A key wait that has lasted this long tells what a key does: at the load
// report it starts the flight; after the program, it ends talvex.
constexpr long long hint_after_us = 1'000'000;
constexpr const char* key_starts_flight = "press any key to fly";
constexpr const char* key_ends_program = "press any key to end";
// Arrow keys (and a gamepad's stick at full deflection) turn and tilt as
// mouse motion would: a radian a second (1000 counts), as a terminal's
// pointer resting at the picture's edge does. A longer gap between frames
// counts no more than this.
constexpr double steer_counts_per_us = 1000.0 / 1'000'000.0;
constexpr long long steer_longest_step_us = 100'000;

// A steering rate held to -1..1 (0 for one that is no number).
double steer_rate(double rate)
{
    if (!std::isfinite(rate))
        return 0;
    return std::clamp(rate, -1.0, 1.0);
}

}  // namespace

// Where a console has nothing better for the host's lines: standard error.
void Console::tell(const std::string& line) { std::fprintf(stderr, "talvex: %s\n", line.c_str()); }

Machine::Machine(const HostSettings& settings, const Ports& ports, unsigned char* frame)
    : settings_(settings),
      ports_(ports),
      frame_(frame),
      cockpit_(settings, uint32_t(ports.clock.now_us())),
      recorder_(settings.record, settings.frame_times),
      captures_(ports.captures)
{
}

Machine::~Machine()
{
    const CaptureNote saved = captures_.finish();
    screen_.reset();
    if (!saved.text.empty())
        ports_.console.tell(saved.text);
}

// --- the console ------------------------------------------------------

void Machine::clrscr()
{
    console_.clear();
    console_changed_ = true;
    ports_.console.clear();
}

void Machine::print(const char* text, size_t n)
{
    console_.write(text, n);
    console_changed_ = true;
    ports_.console.write(text, n);
    if (settings_.console_in_window) {
        // The window opens at the first console output and shows it.
        open_console_screen();
        show_console(false);
    }
}

// The window that shows the console (TALVEX_CONSOLE=window).
void Machine::open_console_screen()
{
    if (screen_)
        return;
    ports_.console.flush();
    std::string why;
    screen_ = ports_.screens.open_console(why);
    if (!screen_)
        ports_.console.give_up(why);
    console_changed_ = true;
    title_.clear();
    notice_shown_.clear();
    update_title();
}

// Shows what the console holds in the window: now, or (while text pours
// out) at most every console_every_us, with the window's events taken in
// meanwhile.
void Machine::show_console(bool now)
{
    if (!screen_ || !text_mode_ || !console_changed_)
        return;
    const long long t = ports_.clock.now_us();
    if (!now && t - console_shown_us_ < console_every_us)
        return;
    screen_->show_console(console_);
    console_changed_ = false;
    console_shown_us_ = t;
    if (!now) {
        screen_->pump(input_);
        after_pump();
    }
}

// --- keys ---------------------------------------------------------------

int Machine::getch()
{
    ports_.console.flush();
    const long long since = ports_.clock.now_us();
    const int key = settings_.console_in_window ? console_getch(since) : wait_for_key(since);
    end_hint();
    return key;
}

int Machine::wait_for_key(long long since_us)
{
    for (;;) {
        const int wait_ms =
            cockpit_.key_wait(input_, ports_.clock.now_us() / 1000, screen_ ? key_wait_with_screen_ms : key_wait_ms);
        if (!input_.keys.empty())
            return input_.keys.pop();
        // Piped input has ended: the wait ends as if Enter was pressed.
        if (ports_.keys.ended() && !screen_)
            return 13;
        const bool ended_before = ports_.keys.ended();
        hint_after_a_while(since_us, key_starts_flight);
        take_input(screen_ ? wait_ms : key_wait_now_ms(since_us, wait_ms));
        if (input_.keys.empty() && !ended_before && ports_.keys.ended())
            return 13;
    }
}

// The key wait with the console in the window: keys from the window (and
// from standard input while it lasts). A closed window answers Esc. In a
// window nobody sees (SDL's offscreen driver, for scripts), the end of
// standard input passes the wait as Enter, as it does without the setting.
int Machine::console_getch(long long since_us)
{
    open_console_screen();
    show_console(true);
    for (;;) {
        const int wait_ms = cockpit_.key_wait(input_, ports_.clock.now_us() / 1000, key_wait_with_screen_ms);
        if (!input_.keys.empty())
            return input_.keys.pop();
        if (console_closed_)
            return 27;
        if (!screen_->seen() && ports_.keys.ended())
            return 13;
        hint_after_a_while(since_us, key_starts_flight);
        take_input(wait_ms);
    }
}

// How long the next look at the console's keys may wait: no longer than
// until the hint is due.
int Machine::key_wait_now_ms(long long since_us, int longest_ms) const
{
    if (!hint_.empty() || !text_mode_)
        return longest_ms;
    const long long left_us = since_us + hint_after_us - ports_.clock.now_us();
    return int(std::clamp<long long>((left_us + 999) / 1000, 1, longest_ms));
}

// A key wait at the console that has lasted a while says what a key does:
// on the console's own terminal, and in the title of a window that shows
// the console. Both go again with the key.
void Machine::hint_after_a_while(long long since_us, const char* text)
{
    if (!hint_.empty() || !text_mode_ || ports_.clock.now_us() - since_us < hint_after_us)
        return;
    hint_ = text;
    ports_.console.hint(hint_);
    update_title();
}

void Machine::end_hint()
{
    if (hint_.empty())
        return;
    hint_.clear();
    ports_.console.hint("");
    update_title();
}

int Machine::kbhit()
{
    if (console_closed_)
        return 1;  // the window is gone: Esc
    // Input is taken in once a frame, at the end of delay: the key test
    // right after it reads nothing again. Called again without a delay in
    // between (a program waiting in a loop), it takes input in itself.
    if (input_.keys.empty() && !input_fresh_)
        take_input(0);
    input_fresh_ = false;
    return input_.keys.empty() ? 0 : 1;
}

// Takes in what every source of input has: the screen's own (window
// events, the terminal's keys and mouse), then the console's keys, waiting
// up to wait_ms for the first key.
void Machine::take_input(int wait_ms)
{
    const long long start = ports_.clock.now_us();
    const HandsMark before = mark_hands(input_);
    input_fresh_ = true;
    if (screen_) {
        screen_->pump(input_);
        after_pump();
    }
    if (!input_.keys.empty())
        wait_ms = 0;
    bool waited = false;
    if (!(screen_ && screen_->reads_console_input()))
        waited = ports_.keys.poll(input_, wait_ms);
    if (!waited && wait_ms > 0 && input_.keys.empty())
        ports_.clock.sleep_until_us(start + 1000LL * std::min(wait_ms, key_wait_with_screen_ms));
    steer_without_mouse(ports_.clock.now_us());
    cockpit_.taken_in(before, input_);
    if (note_until_us_ != 0 && ports_.clock.now_us() >= note_until_us_) {
        note_until_us_ = 0;
        note_.clear();
        update_title();
    }
    if (notice_until_us_ != 0 && ports_.clock.now_us() >= notice_until_us_) {
        notice_until_us_ = 0;
        notice_.clear();
        show_notice();
    }
}

// What a screen's pump brought besides keys and motion.
void Machine::after_pump()
{
    if (input_.screen_closed) {
        // Closing the window ends the flight the way the user would: with
        // Esc. Keys still waiting are moot now, and must not crowd it out.
        input_.screen_closed = false;
        input_.keys.clear();
        input_.keys.push(27);
        if (settings_.console_in_window)
            console_closed_ = true;
    }
    for (int i = 0; i < input_.host_key_count; i++)
        take_host_key(input_.host_keys[i]);
    input_.host_key_count = 0;
}

void Machine::take_host_key(HostKey key)
{
    switch (key) {
    case HostKey::full_screen:
        if (screen_)
            screen_->toggle_full_screen();
        break;
    case HostKey::screenshot:
        note(screenshot());
        break;
    case HostKey::record: {
        const CaptureNote said = captures_.toggle_recording();
        if (captures_.recording())
            tell("recording " + captures_.recording_path() + ", " + recording_ends);
        if (said.text.empty())
            update_title();
        else
            note(said);
        break;
    }
    case HostKey::none:
        break;
    }
}

// PrintScreen pictures what the screen shows: the frame in the flight, the
// console where a window shows it. A console on the terminal is the
// terminal's own text, of which the PC has no picture: nothing is saved
// then (a black frame would be no picture of it).
CaptureNote Machine::screenshot()
{
    if (!text_mode_)
        return captures_.screenshot(shown_);
    std::vector<unsigned char> console(size_t(console_picture_width) * console_picture_height);
    if (screen_ && screen_->console_picture(console.data()))
        return captures_.screenshot_of_console(console.data());
    return CaptureNote{};
}

// Held arrow keys, and a steady turn the screen asks for (a gamepad's
// stick), move the mouse at their rate while the flight is on.
void Machine::steer_without_mouse(long long now_us)
{
    const unsigned held = input_.arrows_held;
    const double rate_x =
        steer_rate((held & arrow::right ? 1 : 0) - (held & arrow::left ? 1 : 0) + double(input_.steer_x));
    // Up tilts the view up, as the mouse moved toward the user does.
    const double rate_y =
        steer_rate((held & arrow::up ? 1 : 0) - (held & arrow::down ? 1 : 0) + double(input_.steer_y));
    if (!screen_ || text_mode_ || (rate_x == 0 && rate_y == 0)) {
        steer_since_us_ = -1;
        return;
    }
    if (steer_since_us_ >= 0) {
        const double counts = double(std::min(now_us - steer_since_us_, steer_longest_step_us)) * steer_counts_per_us;
        steer_motion_x_ += counts * rate_x;
        steer_motion_y_ += counts * rate_y;
        const long dx = long(steer_motion_x_), dy = long(steer_motion_y_);
        steer_motion_x_ -= double(dx);
        steer_motion_y_ -= double(dy);
        input_.mouse.add_motion(dx, dy);
    }
    steer_since_us_ = now_us;
}

// --- the frame ------------------------------------------------------------

void Machine::delay(unsigned ms)
{
    const long long now = ports_.clock.now_us();
    const long long wait = 1000LL * ms;
    const bool drawing = screen_ && !text_mode_;
    // A picture at most every picture_interval_us (the screensaver's
    // -delay; a millisecond early is in time). The frames between are not
    // waited for one by one: their waits are slept in one after the next
    // picture, so that the flight keeps its pace and the process wakes once
    // a picture, not once a frame. The frames' changes wait for that picture.
    // (A flight's first picture, drawn whole, is due at once.)
    const bool due = redraw_all_ || owed_wait_us_ + wait >= settings_.picture_interval_us - 1000;
    if (drawing && !due) {
        owed_wait_us_ += wait;
        after_frame();
        return;
    }
    if (drawing)
        present();
    ports_.console.flush();
    ports_.clock.sleep_until_us(now + owed_wait_us_ + wait);
    owed_wait_us_ = 0;
    take_input(0);
    if (drawing)
        after_frame();
}

// The frame's input is in: the autopilot's hands go in after it, and the
// title follows who flies.
void Machine::after_frame()
{
    cockpit_.frame_shown(shown_, input_, ports_.clock.now_us());
    if (cockpit_.saying() != cockpit_said_)
        update_title();
}

// Hands the screen the frame and the rows that changed since the last
// present, and then the captures and the recorder.
void Machine::present()
{
    cockpit_.picture_changed();
    const bool keep_before = screen_->draws_from_before();
    FrameUpdate update{shown_, keep_before ? before_ : nullptr, row_changed_};
    update.first_changed = frame_height;
    update.all = redraw_all_;
    for (int row = 0; row < frame_height; row++) {
        const size_t at = size_t(row) * frame_width;
        const bool changed = redraw_all_ || std::memcmp(frame_ + at, shown_ + at, frame_width) != 0;
        row_changed_[row] = changed;
        if (!changed)
            continue;
        if (keep_before)
            std::memcpy(before_ + at, shown_ + at, frame_width);
        std::memcpy(shown_ + at, frame_ + at, frame_width);
        update.first_changed = std::min(update.first_changed, row);
        update.end_changed = row + 1;
    }
    if (!update.changed())
        update.first_changed = update.end_changed = 0;
    redraw_all_ = false;
    screen_->present(update);
    recorder_.frame_shown(shown_, ports_.clock.now_us());
    note(captures_.frame_shown(shown_));
}

// --- the BIOS --------------------------------------------------------------

int Machine::int86(int number, const REGS* in, REGS* out)
{
    return answer_int86(number, in, out, [this](unsigned mode) { set_mode(mode); }, input_.mouse,
                        screen_.get());
}

void Machine::set_mode(unsigned mode)
{
    ports_.console.flush();
    owed_wait_us_ = 0;  // a flight's frames are not waited for in another
    if (mode == 0x13) {
        std::memset(frame_, 0, frame_bytes);
        if (settings_.console_in_window)
            open_console_screen();  // the same window shows the frame from the next present on
        if (!screen_) {
            std::string why;
            screen_ = ports_.screens.open_flight(why);
            if (!screen_)
                ports_.console.give_up(why);
            title_.clear();
            notice_shown_.clear();
        }
        text_mode_ = false;
        redraw_all_ = true;
        input_.mouse = MouseDriver();
        // The mouse was just reset and the keys were taken by the key wait:
        // the first frame's key test finds input as fresh as any frame's.
        input_fresh_ = true;
        cockpit_.flight_started();
        update_title();
        return;
    }
    if (mode == 0x03) {
        const CaptureNote saved = captures_.finish();
        text_mode_ = true;
        cockpit_.flight_ended();
        if (settings_.console_in_window) {
            // The window shows the console again, as it was.
            console_changed_ = true;
            show_console(true);
        } else {
            screen_.reset();
            notice_shown_.clear();
        }
        input_.mouse = MouseDriver();
        input_.keys.clear();
        // Keys and sticks held in the flight are let go with it (a window
        // that goes sees no key let go).
        input_.arrows_held = 0;
        input_.steer_x = input_.steer_y = 0;
        note(saved);
        update_title();
    }
}

void Machine::linger()
{
    if (!settings_.console_in_window || !screen_ || !text_mode_ || console_closed_ || !screen_->seen())
        return;
    ports_.console.flush();
    console_changed_ = true;
    show_console(true);
    const long long since = ports_.clock.now_us();
    while (input_.keys.empty() && !console_closed_) {
        hint_after_a_while(since, key_ends_program);
        take_input(key_wait_with_screen_ms);
    }
    end_hint();
    screen_.reset();
}

// --- the title --------------------------------------------------------------

// What a capture said goes to the title and the notice; a failure goes to
// standard error as well, unless the screen is drawn there (the terminal
// display), where it would land on the picture; and so does all of it when
// no screen is left to show it (a recording saved as the flight ended).
void Machine::note(const CaptureNote& said)
{
    if (said.text.empty())
        return;
    if (!screen_ || (said.failed && !screen_->covers_standard_error()))
        ports_.console.tell(said.text);
    note_ = said.text;
    note_until_us_ = ports_.clock.now_us() + note_us;
    tell(said.text);
    update_title();
}

// --- the notice over the picture ---------------------------------------------

// A notice shows for notice_us, then goes by itself.
void Machine::tell(const std::string& text)
{
    notice_ = text;
    notice_until_us_ = ports_.clock.now_us() + notice_us;
    show_notice();
}

// The screen is told only of a change.
void Machine::show_notice()
{
    if (!screen_ || notice_ == notice_shown_)
        return;
    notice_shown_ = notice_;
    screen_->show_notice(notice_shown_);
}

// What the cockpit begins to say (the autopilot flies, the sky is empty) is
// a notice too; when it stops saying it, its notice goes at once.
void Machine::follow_cockpit()
{
    const char* saying = cockpit_.saying();
    if (saying == cockpit_said_)
        return;
    if (saying)
        tell(saying);
    else if (cockpit_said_ && notice_ == cockpit_said_) {
        notice_.clear();
        notice_until_us_ = 0;
        show_notice();
    }
    cockpit_said_ = saying;
}

// The title without a passing note: the controls in the flight, and the
// recording under way; the name alone while the console is shown.
void Machine::update_title()
{
    if (!screen_)
        return;
    std::string title;
    follow_cockpit();
    show_notice();
    if (!note_.empty())
        title = "talvex - " + note_;
    else if (captures_.recording())
        title = "talvex - recording " + captures_.recording_path() + ", " + recording_ends;
    else if (text_mode_ && !hint_.empty())
        title = "talvex - " + hint_;
    else if (cockpit_said_ && !text_mode_)
        title = std::string("talvex - ") + cockpit_said_;
    else
        title = text_mode_ ? "talvex" : flight_title;
    if (title == title_)
        return;
    title_ = title;
    screen_->set_title(title_);
}

}  // namespace pc
