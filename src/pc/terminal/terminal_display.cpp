#include "pc/terminal/terminal_display.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "pc/terminal/braille.h"
#include "pc/clock.h"
#include "pc/terminal/cell_screen.h"
#include "pc/mouse_driver.h"
#include "pc/palette.h"
#include "pc/terminal/terminal_session.h"
#include "pc/terminal/terminal_mouse.h"

namespace pc {

namespace {

// Alternate screen, cursor hidden, no line wrapping (the last column is
// written like any other).
constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Mouse reports on every motion, in the SGR form.
constexpr char enter_mouse[] = "\x1b[?1003h\x1b[?1006h";
// Everything undone, for every way out: an escape sequence cut off by a
// frame the terminal did not take whole cancelled (CAN), synchronized output
// ended (should the program end in the middle of a frame), colours reset,
// mouse reports off, line wrapping and the cursor back, the normal screen
// again.
constexpr char leave_screen[] =
    "\x18\x1b[?2026l\x1b[0m\x1b[?1006l\x1b[?1003l\x1b[?7h\x1b[?25h\x1b[?1049l";

bool has_word(const char* text, const char* word)
{
    return text && strcasecmp(text, word) == 0;
}

// 24-bit colour where the terminal says it has it.
ColourDepth colour_depth()
{
    const char* colorterm = std::getenv("COLORTERM");
    if (has_word(colorterm, "truecolor") || has_word(colorterm, "24bit"))
        return ColourDepth::direct;
    const char* term = std::getenv("TERM");
    const size_t len = term ? std::strlen(term) : 0;
    if (len >= 7 && std::strcmp(term + len - 7, "-direct") == 0)
        return ColourDepth::direct;
    return ColourDepth::xterm256;
}

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int cell_width = 0;  // pixels, 0 when the terminal does not tell
    int cell_height = 0;
};

TerminalSize terminal_size()
{
    TerminalSize s;
    struct winsize w = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
        s.columns = w.ws_col;
        s.rows = w.ws_row;
        s.cell_width = w.ws_xpixel / w.ws_col;
        s.cell_height = w.ws_ypixel / w.ws_row;
    }
    return s;
}

// Leaving the screen gives a stalled terminal this long for the rest of the
// last frame, and as long again for the text that sets it back.
constexpr int leave_wait_ms = 150;

class TerminalDisplay;
TerminalDisplay* resumable = nullptr;

class TerminalDisplay : public Screen {
public:
    TerminalDisplay(ColourDepth depth, bool mouse)
        : screen_(depth, vga_palette8()), canvas_(vga_palette8()), mouse_reports_(mouse)
    {
        out_.reserve(1 << 16);
        fit();
        terminal::set_restore_text(leave_screen);
        enter();
        send();
        if (mouse_reports_)
            take_mouse_reports(terminal::decoder(), &mouse_);
        resumable = this;
        terminal::on_resume(on_resume);
    }

    ~TerminalDisplay() override
    {
        take_mouse_reports(terminal::decoder(), nullptr);
        terminal::on_resume(nullptr);
        resumable = nullptr;
        terminal::write_within(out_.data() + sent_, out_.size() - sent_, leave_wait_ms);
        // A terminal that did not take it in time has it again on the way out
        // of the program, which leaves it to a helper should it still stall.
        if (terminal::write_within(leave_screen, sizeof leave_screen - 1, leave_wait_ms))
            terminal::set_restore_text(nullptr);
    }

    void present(const FrameUpdate& frame) override
    {
        // The rows of a frame the terminal never got are drawn with the next.
        for (int row = frame.first_changed; row < frame.end_changed; row++)
            rows_to_draw_[row] = rows_to_draw_[row] || frame.row_changed[row];
        // A terminal that has not yet taken the last frame is not given
        // another: this one is dropped, and the cell screen, which was not
        // told of it, still describes what the terminal will show once the
        // rest is through. The next frame it takes brings it up to date.
        if (!send())
            return;
        if (reenter_) {
            reenter_ = false;
            mouse_.forget_position();
            enter();
        }
        fit();
        // Only the cell rows over frame rows that changed are drawn and
        // compared again; a frame like the last one costs nothing.
        const PictureLayout& layout = screen_.layout();
        const CellRows changed = canvas_.draw(frame.pixels, rows_to_draw_, layout.width, layout.height);
        std::fill(std::begin(rows_to_draw_), std::end(rows_to_draw_), false);
        screen_.update(canvas_.cells(), out_, changed);
        send();
    }

    void pump(Input& input) override
    {
        // The terminal's input carries the mouse reports with the keys.
        terminal::read_input(input, 0);
        if (mouse_reports_) {
            if (!cursor_shown_)
                mouse_.keep_moving_at_edges(monotonic_ms());
            mouse_.deliver(input.mouse);
        }
    }

    bool reads_console_input() const override { return true; }

    // A terminal pointer cannot be captured: while the cursor is hidden, a
    // pointer resting at the picture's edge goes on turning the view.
    void show_cursor(bool shown) override { cursor_shown_ = shown; }

    bool has_mouse() const override { return mouse_reports_; }

private:
    // The picture and the mouse follow the terminal's size (asked for every
    // frame: a resize needs no signal handler, and the question is cheap).
    void fit()
    {
        const TerminalSize size = terminal_size();
        const PictureLayout layout =
            fit_picture(size.columns, size.rows, size.cell_width, size.cell_height);
        screen_.set_layout(size.columns, size.rows, layout);
        mouse_.set_terminal(size.columns, size.rows, size.cell_width, size.cell_height, layout);
    }

    // Sends what the terminal takes of the text not yet sent; true when all
    // of it is through.
    bool send()
    {
        sent_ += terminal::write_now(out_.data() + sent_, out_.size() - sent_);
        if (sent_ < out_.size())
            return false;
        out_.clear();
        sent_ = 0;
        return true;
    }

    // Sets the screen up (sent with the next frame, or at once by send()).
    void enter()
    {
        out_ += enter_screen;
        if (mouse_reports_)
            out_ += enter_mouse;
        screen_.invalidate();
    }

    // After a stop (Ctrl+Z) the terminal was given back as it was: take it
    // again and draw the whole frame at the next present.
    static void on_resume()
    {
        if (resumable)
            resumable->reenter_ = true;
    }

    CellScreen screen_;
    TerminalMouseState mouse_;
    BrailleCanvas canvas_;
    std::string out_;  // text for the terminal, sent up to sent_
    size_t sent_ = 0;
    bool mouse_reports_;
    bool cursor_shown_ = false;  // the program's cursor: hidden, the edges keep turning
    bool reenter_ = false;
    bool rows_to_draw_[frame_height] = {};  // frame rows changed since the last frame drawn
};

}  // namespace

std::unique_ptr<Screen> open_terminal_display(std::string& why)
{
    if (!terminal::output_is_terminal()) {
        why = "standard output is not a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) {
        why = "the terminal (TERM=dumb) cannot draw the flight";
        return nullptr;
    }
    // Mouse reports arrive as terminal input, so they are asked for only when
    // the program reads the terminal.
    return std::make_unique<TerminalDisplay>(colour_depth(), terminal::input_is_terminal());
}

}  // namespace pc
