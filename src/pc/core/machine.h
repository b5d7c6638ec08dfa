// The PC the program runs on, one for every backend: the keyboard buffer,
// the mouse driver, the mode 13h frame and the rows of it that changed, the
// video mode, the text console, the captures and the recorder, and the rules
// that tie them together. It meets the world only through its ports
// (pc/ports.h), so the window, the terminal and the web page behave the same
// by construction, and the rules are tested against fake ports.
#pragma once

#include <memory>
#include <string>

#include "pc/capture/captures.h"
#include "pc/core/cockpit.h"
#include "pc/dos/frame.h"
#include "pc/input/input.h"
#include "pc/core/ports.h"
#include "pc/capture/recorder.h"
#include "pc/dos/regs.h"
#include "pc/config/settings.h"
#include "pc/core/text_console.h"

namespace pc {

class Machine {
public:
    // frame: the 64000 bytes the program draws into (pc::vmem).
    Machine(const HostSettings& settings, const Ports& ports, unsigned char* frame);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // What the program calls (pc/pc.h).
    void clrscr();
    void print(const char* text, size_t n);
    int getch();
    int kbhit();
    void delay(unsigned ms);
    int int86(int number, const REGS* in, REGS* out);

    // After the program has ended: a window that shows the console stays
    // until a key or a close, so that its last words can be read.
    void linger();

    // For tests and for the adapters that need to look.
    const Input& input() const { return input_; }
    bool text_mode() const { return text_mode_; }
    const std::string& title() const { return title_; }
    // The notice over the picture, as last given to the screen ("" none).
    const std::string& notice() const { return notice_shown_; }
    // The frame as last presented.
    const unsigned char* shown() const { return shown_; }
    // Who flies: the autopilot or the user.
    const Cockpit& cockpit() const { return cockpit_; }

private:
    int wait_for_key(long long since_us);
    void take_input(int wait_ms);
    void after_pump();
    void take_host_key(HostKey key);
    void steer_without_mouse(long long now_us);
    void present();
    void set_mode(unsigned mode);
    int console_getch(long long since_us);
    int key_wait_now_ms(long long since_us, int longest_ms) const;
    void hint_after_a_while(long long since_us, const char* text);
    void end_hint();
    CaptureNote screenshot();
    void open_console_screen();
    void show_console(bool now);
    void note(const CaptureNote& said);
    void tell(const std::string& text);
    void show_notice();
    void follow_cockpit();
    void update_title();
    void after_frame();

    HostSettings settings_;
    Ports ports_;
    unsigned char* const frame_;
    Input input_;

    std::unique_ptr<Screen> screen_;
    bool text_mode_ = true;
    bool console_closed_ = false;  // the user closed the window that shows the console
    bool redraw_all_ = true;       // the next present counts every row as changed
    unsigned char shown_[frame_bytes] = {};   // the frame as last presented
    unsigned char before_[frame_bytes] = {};  // the one before, in the rows that changed
    bool row_changed_[frame_height] = {};

    TextConsole console_;
    bool console_changed_ = false;  // since it was last shown in the window
    long long console_shown_us_ = 0;
    long long owed_wait_us_ = 0;  // the waits of frames since the last picture, not slept yet

    bool input_fresh_ = false;  // input was taken in since the last key test
    long long steer_since_us_ = -1;  // arrow keys or a stick steering since
    double steer_motion_x_ = 0, steer_motion_y_ = 0;  // fractions of a count

    Cockpit cockpit_;
    const char* cockpit_said_ = nullptr;  // what the title last said of the flight

    Recorder recorder_;
    Captures captures_;
    std::string hint_;           // what a key does, while the console has waited a while
    std::string note_;           // a passing note in the title
    long long note_until_us_ = 0;
    std::string title_;          // as last given to the screen
    std::string notice_;         // the notice over the picture, while it lasts
    long long notice_until_us_ = 0;
    std::string notice_shown_;   // as the screen was last told
};

}  // namespace pc
