#include "pc/terminal/terminal_display.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>

#include "pc/terminal/braille/braille.h"
#include "pc/core/clock.h"
#include "pc/terminal/braille/cell_screen.h"
#include "pc/terminal/graphics_choice.h"
#include "pc/input/mouse_driver.h"
#include "pc/core/palette.h"
#include "pc/terminal/pixels/terminal_picture.h"
#include "pc/terminal/braille/terminal_look.h"
#include "pc/terminal/terminal_notice.h"
#include "pc/terminal/tty/terminal_session.h"
#include "pc/terminal/input/terminal_mouse.h"

namespace pc {

namespace {

// Alternate screen, cursor hidden, no line wrapping (the last column is
// written like any other).
// The window's title kept on the terminal's title stack, given back on the
// way out (XTWINOPS 22 and 23).
constexpr char enter_screen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[22;0t";
// Mouse reports on every motion, in the SGR form; in pixels where the
// terminal has them (SGR-Pixels).
constexpr char enter_mouse[] = "\x1b[?1003h\x1b[?1006h";
constexpr char enter_pixel_mouse[] = "\x1b[?1016h";
// Everything undone, for every way out: an escape sequence cut off by a
// frame the terminal did not take whole cancelled (CAN), synchronized output
// ended (should the program end in the middle of a frame), colours reset,
// mouse reports off, line wrapping and the cursor back, the normal screen
// again. (A picture is removed before it: see leave_text.)
constexpr char leave_screen[] =
    "\x18\x1b[?2026l\x1b[0m\x1b[?1016l\x1b[?1006l\x1b[?1003l\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";
// The text every way out writes: leave_screen, after the picture's removal
// when there is one (TerminalPicture::removal). Static: the restoring handlers may write it
// after the display is gone; written into the buffer not in use, then
// handed over, so a signal never finds it half written.
char leave_text_buffers[2][512];
const char* leave_text = leave_screen;

// The colours and characters the terminal can show (terminal_look.h).
TerminalLook look_of_the_terminal()
{
    return terminal_look(std::getenv("NO_COLOR"), std::getenv("COLORTERM"), std::getenv("TERM"), locale_is_utf8());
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
    // graphics: TALVEX_TERMINAL_GRAPHICS (empty: ask the terminal).
    TerminalDisplay(TerminalLook look, bool mouse, const std::string& graphics)
        : screen_(look.depth, vga_palette8(), look.glyphs), canvas_(vga_palette8()),
          mouse_reports_(mouse),
          graphics_wish_(graphics)
    {
        out_.reserve(1 << 16);
        leave_text = leave_screen;
        terminal::set_restore_text(leave_text);
        enter();
        send();
        choose_graphics();
        fit();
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
        if (terminal::write_within(leave_text, std::strlen(leave_text), leave_wait_ms))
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
        const TerminalSize size = fit();
        if (picture_) {
            present_picture(frame.pixels);
            keep_notice(size);
            send();
            return;
        }
        // Only the cell rows over frame rows that changed are drawn and
        // compared again; a frame like the last one costs nothing.
        const PictureLayout& layout = screen_.layout();
        const CellRows changed = canvas_.draw(frame.pixels, rows_to_draw_, layout.width, layout.height);
        std::fill(std::begin(rows_to_draw_), std::end(rows_to_draw_), false);
        screen_.update(canvas_.cells(), out_, changed);
        keep_notice(size);
        send();
    }

    void pump(Input& input) override
    {
        // What was typed while the terminal was asked, first.
        terminal::take_typed(typed_.data(), typed_.size(), input);
        typed_.clear();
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

    void show_notice(const std::string& text) override
    {
        if (text == notice_)
            return;
        notice_ = text;
        const TerminalSize size = terminal_size();
        // Braille cells leave the bottom row while the notice is there, and
        // are drawn whole again after it.
        screen_.keep_bottom_row(!notice_.empty());
        draw_notice(size.columns, size.rows);
        title_notice();
        send();
    }

    // The PC's messages stay off the picture: they are the notice's.
    bool covers_standard_error() const override { return isatty(STDERR_FILENO) == 1; }

private:
    // The picture and the mouse follow the terminal's size (asked for every
    // frame: a resize needs no signal handler, and the question is cheap).
    // Gives the size it fitted to.
    TerminalSize fit()
    {
        TerminalSize size = terminal_size();
        if (size.cell_width <= 0 || size.cell_height <= 0) {
            size.cell_width = choice_.cell_width;  // as the terminal answered
            size.cell_height = choice_.cell_height;
        }
        const PictureLayout layout =
            fit_picture(size.columns, size.rows, size.cell_width, size.cell_height);
        screen_.set_layout(size.columns, size.rows, layout);
        mouse_.set_terminal(size.columns, size.rows, size.cell_width, size.cell_height, layout);
        PixelPane pane{size.columns, size.rows, size.cell_width, size.cell_height};
        // The bottom row is the notice's. Text cannot show over a kitty
        // picture: one that would reach the row is fitted to the rows above
        // (a sixel picture leaves the row free already). Braille cells
        // leave the row to the notice while it shows (CellScreen).
        if (picture_ && choice_.graphics == Graphics::kitty && pane.rows > 2 && pane_has_pixels(pane)) {
            const PixelPicture whole = fit_pixel_picture(pane, pane.rows);
            if (whole.row + whole.rows >= pane.rows)
                pane.rows--;
        }
        PixelGeometry g{size.columns * size.cell_width, size.rows * size.cell_height, size.cell_width,
                        size.cell_height, layout.left * size.cell_width, layout.top * size.cell_height,
                        layout.width * size.cell_width, layout.height * size.cell_height};
        if (picture_) {
            picture_->set_pane(pane);
            const PixelPicture& p = picture_->picture();
            g.left = p.left;
            g.top = p.top;
            g.width = p.width;
            g.height = p.height;
        }
        if (choice_.pixel_mouse && pane_has_pixels(pane))
            mouse_.set_pixels(g);
        return size;
    }

    // After the picture (which may have cleared the screen): the notice
    // again where the terminal changed its size (the one the frame was
    // fitted to) or was set up anew.
    void keep_notice(const TerminalSize& size)
    {
        if (size.rows != notice_row_ || size.columns != notice_columns_)
            draw_notice(size.columns, size.rows);
    }

    // The notice on the bottom row (or that row wiped when there is none),
    // again after the terminal changed its size or was set up anew.
    void draw_notice(int columns, int rows)
    {
        if (notice_.empty() && notice_row_ <= 0) {
            notice_row_ = 0;  // (a screen set up anew has none)
            notice_columns_ = columns;
            return;
        }
        const std::string background(screen_.background());
        if (notice_row_ > 0 && notice_row_ != rows && notice_row_ <= rows)
            out_ += notice_on_row("", notice_row_, columns, utf8_, background);
        out_ += notice_on_row(notice_, rows, columns, utf8_, background);
        notice_row_ = notice_.empty() ? 0 : rows;
        notice_columns_ = columns;
    }

    // The terminal's title says the notice while it shows, and is given
    // back when it goes (from the title stack, which keeps the one before
    // the flight for the way out).
    void title_notice()
    {
        if (!notice_.empty())
            out_ += terminal_title("talvex - " + notice_, utf8_);
        else
            out_ += "\x1b[23;0t\x1b[22;0t";
    }

    // Asks the terminal how to draw (graphics_choice.h), reading its
    // answers for a short while; what was typed meanwhile waits in typed_.
    void choose_graphics()
    {
        GraphicsStart start;
        parse_graphics_wish(graphics_wish_.empty() ? nullptr : graphics_wish_.c_str(), start.wish);
        start.multiplexer = multiplexer_of(std::getenv("TMUX"), std::getenv("TERM"));
        start.can_ask = mouse_reports_;  // the terminal's keys, and so its answers, are read
        const TerminalSize size = terminal_size();
        start.pane = PixelPane{size.columns, size.rows, size.cell_width, size.cell_height};
        GraphicsProbe probe(start, monotonic_ms());
        for (;;) {
            out_ += probe.take_questions();
            send();
            if (probe.done())
                break;
            unsigned char bytes[512];
            const long long left = probe.deadline_ms() - monotonic_ms();
            const int n = terminal::read_raw(bytes, sizeof bytes, int(left > 0 ? left : 0));
            if (n > 0)
                probe.feed(bytes, size_t(n), monotonic_ms(), typed_);
            probe.tick(n < 0 ? probe.deadline_ms() : monotonic_ms());
        }
        probe.finish(typed_);
        choice_ = probe.choice();
        chosen_ = true;
        put_mouse_modes();
        if (choice_.graphics == Graphics::braille) {
            send();
            return;
        }
        picture_ = std::make_unique<TerminalPicture>(choice_, vga_palette8());
        // The way out removes the picture first (after the CAN).
        const std::string leave = "\x18" + picture_->removal() + (leave_screen + 1);
        char* unused = leave_text == leave_text_buffers[0] ? leave_text_buffers[1] : leave_text_buffers[0];
        if (leave.size() < sizeof leave_text_buffers[0]) {
            std::memcpy(unused, leave.c_str(), leave.size() + 1);
            leave_text = unused;
            terminal::set_restore_text(leave_text);
        }
        out_ += screen_.background();  // black behind the picture
        send();
    }

    // The frame as a picture: the rows that changed since the last frame
    // sent go to the encoder.
    void present_picture(const unsigned char* frame)
    {
        FrameRows changed;
        for (int row = 0; row < frame_height; row++)
            changed[size_t(row)] = rows_to_draw_[row];
        std::fill(std::begin(rows_to_draw_), std::end(rows_to_draw_), false);
        picture_->update(frame, changed, out_);
        send();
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

    // The mouse reports asked for, in pixels where the terminal gives them.
    void put_mouse_modes()
    {
        if (!mouse_reports_)
            return;
        out_ += enter_mouse;
        if (choice_.pixel_mouse)
            out_ += enter_pixel_mouse;
    }

    // Sets the screen up (sent with the next frame, or at once by send()).
    void enter()
    {
        out_ += enter_screen;
        // Mouse reports once it is known whether they come in pixels, so
        // that none in cells comes before them.
        if (chosen_)
            put_mouse_modes();
        screen_.invalidate();
        notice_row_ = notice_columns_ = -1;  // drawn again after the screen is cleared
        if (picture_) {
            out_ += screen_.background();
            picture_->invalidate();
        }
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
    GraphicsChoice choice_;  // Braille until the terminal was asked
    bool chosen_ = false;    // the terminal was asked
    std::unique_ptr<TerminalPicture> picture_;  // none: Braille
    std::string typed_;  // keys typed while the terminal was asked
    std::string out_;  // text for the terminal, sent up to sent_
    size_t sent_ = 0;
    bool mouse_reports_;
    bool cursor_shown_ = false;  // the program's cursor: hidden, the edges keep turning
    bool reenter_ = false;
    std::string graphics_wish_;  // TALVEX_TERMINAL_GRAPHICS
    bool rows_to_draw_[frame_height] = {};  // frame rows changed since the last frame drawn
    bool utf8_ = locale_is_utf8();
    std::string notice_;  // the host's notice on the bottom row
    int notice_row_ = 0;  // the row it was drawn on (1-based; 0 none, -1 to draw again)
    int notice_columns_ = 0;
};

}  // namespace

std::unique_ptr<Screen> open_terminal_display(const std::string& graphics, std::string& why)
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
    // the program reads the terminal: standard input, or with a pipe there
    // the terminal the flight is shown on.
    const bool keys = terminal::take_terminal_keys();
    if (!keys) {
        terminal::end_line();
        std::fprintf(stderr, "talvex: no keys from the terminal (standard input is no terminal, and the "
                             "terminal shown on is not this program's own): the flight takes the piped keys "
                             "alone\n");
    }
    return std::make_unique<TerminalDisplay>(look_of_the_terminal(), keys, graphics);
}

}  // namespace pc
