// The flight in real terminals on a virtual X server: xterm started as a
// VT340 (sixel) and kitty (its graphics protocol, on Mesa's software
// OpenGL), each choosing by itself from the terminal's answers. A screenshot
// of the terminal must hold the recorded frame pixel for pixel (each frame
// pixel its block) for a still frame, after a flight and after a turn with
// the mouse; after Esc, Ctrl+C
// and SIGTERM the screen holds no picture, the terminal's settings are as
// before and it reports every mode the program changed as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/xvfb.h"
#include "pc/core/palette.h"
#include "terminal/pixel_screen.h"
#include "terminal/sixel_decoder.h"

using namespace flight;

namespace {

constexpr int columns = 100, rows = 40;
constexpr int limit_ms = 20000;

struct TerminalCase {
    const char* name;
    const char* program;
    bool sixel;  // the picture keeps off the last row; colours are sixel percentages
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

std::string read_all(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool installed(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class RealTerminal : public ::testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override
    {
        const TerminalCase& c = GetParam();
        ASSERT_TRUE(installed(c.program)) << c.program << " is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(screen_.started()) << screen_.why_not();
        scratch_.write("talvex.dat", read_all(TALVEX_CATALOGUE));
        Launch l;
        l.directory = scratch_.path();
        l.keep_input_open = true;
        l.environment = {{"DISPLAY", screen_.display()},
                         {"TALVEX_DISPLAY", "terminal"},
                         {"TALVEX_RECORD", "rec"},
                         {"TALVEX_TERMINAL_GRAPHICS", "", true},
                         {"TALVEX_FRAME_TIMES", "", true},
                         {"TMUX", "", true},
                         {"COLORTERM", "", true},
                         {"WAYLAND_DISPLAY", "", true},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"}};
        const std::vector<std::string> session = {"python3", TALVEX_SESSION, TALVEX_EXECUTABLE, scratch_.path()};
        if (std::string(c.program) == "xterm") {
            l.program = "xterm";
            l.arguments = {"-ti", "vt340", "-b", "0", "-fa", "DejaVu Sans Mono", "-fs", "10",
                           "-geometry", std::to_string(columns) + "x" + std::to_string(rows),
                           "-bg", "#303030", "-fg", "white", "-xrm", "XTerm*cursorBlink: false", "-e"};
        } else {
            // kitty with a configuration of its own: no remote control, no
            // update checks, no padding, a steady cursor.
            scratch_.write("kitty.conf",
                           "font_family DejaVu Sans Mono\nfont_size 10\nupdate_check_interval 0\n"
                           "allow_remote_control no\nremember_window_size no\n"
                           "initial_window_width " + std::to_string(columns) + "c\n"
                           "initial_window_height " + std::to_string(rows) + "c\n"
                           "window_padding_width 0\nplacement_strategy top-left\n"
                           "background #303030\nforeground #ffffff\ncursor_blink_interval 0\n"
                           "enable_audio_bell no\nconfirm_os_window_close 0\n");
            l.program = "kitty";
            l.arguments = {"--config", scratch_.file("kitty.conf")};
            l.environment.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
            l.environment.push_back({"KITTY_CONFIG_DIRECTORY", scratch_.path()});
        }
        l.arguments.insert(l.arguments.end(), session.begin(), session.end());
        terminal_ = std::make_unique<Running>(l);
        ASSERT_TRUE(terminal_->started());
        window_ = find_window(c.program);
        ASSERT_NE(window_, 0ul) << "no " << c.program << " window appeared";
        ASSERT_TRUE(wait_for_file("talvex.pid"));
        talvex_pid_ = std::atoi(read_all(scratch_.file("talvex.pid")).c_str());
        ASSERT_TRUE(set_focus(screen_.display(), window_));
        // The pointer rests outside the terminal: no report turns the view.
        xdotool({"mousemove", "1270", "1015"});
        pause_ms(500);  // the load report and the key wait
        xdotool({"key", "x"});
        ASSERT_TRUE(wait_for_frames(5)) << "the flight did not start";
    }

    void TearDown() override
    {
        if (talvex_pid_ > 0)
            kill(talvex_pid_, SIGKILL);
    }

    std::string xdotool(std::vector<std::string> arguments)
    {
        Launch l;
        l.program = "xdotool";
        l.arguments = std::move(arguments);
        l.directory = scratch_.path();
        l.environment = {{"DISPLAY", screen_.display()}};
        const Outcome o = run(l, limit_ms);
        EXPECT_EQ(o.status, 0) << "xdotool: " << o.errors;
        return o.output;
    }

    unsigned long find_window(const std::string& name)
    {
        const std::string ids = xdotool({"search", "--sync", "--onlyvisible", "--class", name});
        return std::strtoul(ids.c_str(), nullptr, 10);
    }

    bool wait_for_file(const std::string& name)
    {
        for (int waited = 0; waited < limit_ms; waited += 20) {
            if (access(scratch_.file(name).c_str(), R_OK) == 0)
                return true;
            pause_ms(20);
        }
        return false;
    }

    int frames_so_far() { return frames_recorded(scratch_.file("rec")); }
    bool wait_for_frames(int count) { return flight::wait_for_frames(scratch_.file("rec"), count, limit_ms); }

    Picture frame(int n)
    {
        Picture p;
        std::string why;
        EXPECT_TRUE(read_picture(recorded_frame(scratch_.file("rec"), n), p, why)) << why;
        return p;
    }

    // The flight stands still: waits (up to 10 s) until frames five apart
    // are alike, and returns the last of them.
    Picture still_frame(const char* when)
    {
        for (int waited = 0; waited < 10000; waited += 100) {
            const int n = frames_so_far();
            EXPECT_TRUE(wait_for_frames(n + 6));
            const int last = frames_so_far();
            const Picture a = frame(last - 5), b = frame(last);
            if (a.pixels == b.pixels)
                return b;
        }
        ADD_FAILURE() << "the flight does not stand still " << when;
        return frame(frames_so_far());
    }

    // Where the picture is: the largest 4:3 rectangle of the pane (for
    // sixel, of all its rows but the last), centred.
    picture_test::Rect picture_of(int cell_width, int cell_height) const
    {
        const long pw = long(columns) * cell_width;
        const long ph = long(GetParam().sixel ? rows - 1 : rows) * cell_height;
        picture_test::Rect r{};
        if (pw * 3 >= ph * 4) {
            r.height = int(ph);
            r.width = int((8 * ph + 3) / 6);  // 4 h / 3, rounded
        } else {
            r.width = int(pw);
            r.height = int((6 * pw + 4) / 8);
        }
        r.left = int(pw - r.width) / 2;
        r.top = int(ph - r.height) / 2;
        return r;
    }

    // The terminal shows the frame: every pixel of the pane (retried for up
    // to 10 s while the terminal catches up).
    void expect_screen_shows(const Picture& f)
    {
        std::string why;
        for (int attempt = 0; attempt < 100; attempt++) {
            WindowImage image;
            ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
            const int cw = image.width / columns, ch = image.height / rows;
            const picture_test::Rect r = picture_of(cw, ch);
            why = "picture " + std::to_string(r.width) + " x " + std::to_string(r.height) + " at " +
                  std::to_string(r.left) + ", " + std::to_string(r.top) + ": ";
            int wrong = 0;
            for (int y = 0; y < rows * ch; y++)
                for (int x = 0; x < columns * cw; x++) {
                    uint32_t want = picture_test::expected_colour(f.pixels.data(), pc::vga_palette8(), r, x, y);
                    if (GetParam().sixel)
                        want = picture_test::through_sixel(want);
                    const uint32_t got = image.at(x, y);
                    if (got != want && wrong++ < 4) {
                        char line[96];
                        std::snprintf(line, sizeof line, "(%d, %d) %06X, not %06X; ", x, y, got, want);
                        why += line;
                    }
                }
            if (wrong == 0)
                return;
            why += std::to_string(wrong) + " pixels differ";
            pause_ms(100);
        }
        ADD_FAILURE() << why;
    }

    // The way out: the program ended as expected, the terminal as before,
    // and no picture on the screen (nothing black: the pane is #303030).
    void expect_restored(int status)
    {
        ASSERT_TRUE(wait_for_file("session.txt")) << "the program did not end";
        std::map<std::string, std::string> said;
        std::istringstream lines(read_all(scratch_.file("session.txt")));
        std::string key, value, line;
        while (std::getline(lines, line)) {
            const size_t space = line.rfind(' ');
            said[line.substr(0, space)] = line.substr(space + 1);
        }
        EXPECT_EQ(said["status"], std::to_string(status));
        EXPECT_EQ(said["settings"], "same");
        // DECRQM: 1 set, 2 reset.
        const std::map<std::string, std::string> modes = {{"mode 1049", "2"}, {"mode 25", "1"},  {"mode 7", "1"},
                                                          {"mode 1003", "2"}, {"mode 1006", "2"}, {"mode 1016", "2"}};
        for (const auto& [mode, want] : modes)
            EXPECT_EQ(said[mode], want) << mode;
        std::string why;
        int black = 0;
        for (int attempt = 0; attempt < 100; attempt++) {
            WindowImage image;
            ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
            black = 0;
            for (uint32_t p : image.pixels)
                black += p == 0;
            if (black == 0)
                break;
            pause_ms(100);
        }
        EXPECT_EQ(black, 0) << "black pixels of the picture are still on the screen";
    }

    VirtualScreen screen_;
    test_support::Scratch scratch_;
    std::unique_ptr<Running> terminal_;
    unsigned long window_ = 0;
    int talvex_pid_ = 0;
};

TEST_P(RealTerminal, ShowsTheFrameExactlyStillAndFlownThenEscRestores)
{
    const Picture start = still_frame("at the start");
    expect_screen_shows(start);
    // Up to speed 1 (keys a frame apart or more, so none is dropped), a
    // few dozen frames, then a stop.
    std::vector<std::string> keys = {"key", "--delay", "40"};
    keys.insert(keys.end(), 10, "i");
    xdotool(keys);
    ASSERT_TRUE(wait_for_frames(frames_so_far() + 40));
    xdotool({"key", "space"});
    const Picture flown = still_frame("after the stop");
    EXPECT_NE(flown.pixels, start.pixels) << "the flight did not move";
    expect_screen_shows(flown);
    xdotool({"key", "Escape"});
    expect_restored(1);
}

TEST_P(RealTerminal, TurnedWithTheMouseShowsTheFrameExactly)
{
    const Picture start = still_frame("at the start");
    // The pointer into the picture and across it: every report turns the
    // view, every star moves, and each frame's picture is sent anew.
    xdotool({"mousemove", "--window", std::to_string(window_), "200", "150"});
    for (int i = 0; i < 6; i++) {
        xdotool({"mousemove_relative", "--", "30", "12"});
        pause_ms(60);
    }
    const Picture turned = still_frame("after the turn");
    EXPECT_NE(turned.pixels, start.pixels) << "the view did not turn";
    expect_screen_shows(turned);
    xdotool({"key", "Escape"});
    expect_restored(1);
}

TEST_P(RealTerminal, CtrlCRestores)
{
    still_frame("at the start");
    xdotool({"key", "ctrl+c"});
    expect_restored(-SIGINT);
}

TEST_P(RealTerminal, SigtermRestores)
{
    still_frame("at the start");
    ASSERT_EQ(kill(talvex_pid_, SIGTERM), 0);
    expect_restored(-SIGTERM);
}

// The capture keys as the terminal sends them: Ctrl+F5 saves a picture and
// Ctrl+F6 records, in kitty too (which keeps Ctrl+Shift+F5 for reloading
// its configuration), and the frame shows whole again after the notice.
TEST_P(RealTerminal, CtrlF5SavesAndCtrlF6RecordsThenThePictureIsWholeAgain)
{
    const Picture start = still_frame("at the start");
    xdotool({"key", "ctrl+F5"});
    ASSERT_TRUE(wait_for_file("talvex0001.png")) << "Ctrl+F5 saved nothing";
    xdotool({"key", "ctrl+F6"});
    ASSERT_TRUE(wait_for_frames(frames_so_far() + 10));
    xdotool({"key", "ctrl+F6"});
    ASSERT_TRUE(wait_for_file("talvex0001.gif")) << "Ctrl+F6 recorded nothing";
    // The notice goes after a few seconds; the screen is the frame's.
    pause_ms(4500);
    expect_screen_shows(still_frame("after the captures"));
    xdotool({"key", "Escape"});
    expect_restored(1);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         ::testing::Values(TerminalCase{"xterm_vt340", "xterm", true},
                                           TerminalCase{"kitty", "kitty", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
