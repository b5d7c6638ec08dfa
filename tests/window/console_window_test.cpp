// The text console in the window (TALVEX_CONSOLE=window), as a desktop
// launch shows it: the program on a virtual X server with no keys on its
// standard input, keys typed into the window with xdotool, and what the
// window shows compared with the text the console holds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/sky.h"
#include "flight/xvfb.h"
#include "pc/core/palette.h"

using namespace flight;

namespace {

constexpr int limit_ms = 20000;
constexpr int columns = 80, rows = 25;
constexpr uint32_t light_grey = 0xAAAAAA;  // VGA colour 7, the text's colour

const std::vector<Star> sky = {
    {2.0, -0.31, 0.1},
    {5.3, 0.8, -0.4},
    {3.0, 0.5, 0.6},
};

// The screen the console text makes: lines broken at line ends and after
// 80 characters, carriage returns dropped (the texts here use none for
// anything else), the last 25 lines; and where the cursor is.
struct Screen {
    std::vector<std::string> lines = std::vector<std::string>(rows);
    int cursor_column = 0, cursor_row = 0;
};
Screen screen_of(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        if (lines.back().size() == size_t(columns))
            lines.emplace_back();
        lines.back() += c;
    }
    Screen s;
    const size_t first = lines.size() > size_t(rows) ? lines.size() - rows : 0;
    for (size_t i = first; i < lines.size(); i++)
        s.lines[i - first] = lines[i];
    s.cursor_row = int(lines.size() - 1 - first);
    s.cursor_column = std::min(int(lines.back().size()), columns - 1);
    return s;
}

// What the window shows in one character cell of the 4:3 picture at
// (left, top) of width x height, its edges left out (they blend with the
// neighbours); and how much of it is lit.
struct Cell {
    std::vector<uint32_t> pixels;
    int lit = 0;
    int lit_low = 0;  // in the bottom fifth, where the cursor is
};
Cell cell_at(const WindowImage& image, int left, int top, int width, int height, int column, int row)
{
    Cell c;
    const int x0 = left + column * width / columns + 1, x1 = left + (column + 1) * width / columns - 1;
    const int y0 = top + row * height / rows + 1, y1 = top + (row + 1) * height / rows - 1;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint32_t p = image.at(x, y);
            c.pixels.push_back(p);
            const bool lit = (p & 0xFF) >= 0x40;
            c.lit += lit;
            c.lit_low += lit && (y - top) * rows * 5 >= (row * 5 + 4) * height;
        }
    return c;
}

// Compares the window with the screen: every cell with a character lit
// above its bottom fifth, every blank cell dark but the cursor's, which
// shows an underline alone, the same character the same
// picture along a row and different characters different ones, all in
// light grey on black, and black beside the picture. Empty when it agrees.
std::string compare_console(const WindowImage& image, const Screen& s, int left, int top, int width, int height)
{
    for (const uint32_t p : image.pixels) {
        const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r != g || g != b || r > (light_grey & 0xFF))
            return "a pixel that is not grey up to light grey: " + std::to_string(p);
    }
    for (int y = 0; y < image.height; y += 3)
        for (int x = 0; x < image.width; x += 3)
            if ((x < left || x >= left + width || y < top || y >= top + height) && image.at(x, y) != 0)
                return "lit beside the picture at " + std::to_string(x) + ", " + std::to_string(y);
    bool full_grey = false;
    for (int row = 0; row < rows; row++) {
        std::map<char, std::vector<uint32_t>> looks;
        const std::string& line = s.lines[size_t(row)];
        for (int column = 0; column < columns; column++) {
            const char ch = size_t(column) < line.size() ? line[size_t(column)] : ' ';
            const Cell c = cell_at(image, left, top, width, height, column, row);
            const std::string where = " at column " + std::to_string(column) + ", row " + std::to_string(row);
            const bool cursor = column == s.cursor_column && row == s.cursor_row;
            if (cursor && ch == ' ' && (c.lit_low == 0 || c.lit != c.lit_low))
                return "no cursor (an underline alone)" + where;
            if (ch == ' ' && !cursor && c.lit != 0)
                return "a blank cell is lit" + where;
            if (ch == ' ')
                continue;
            if (c.lit == c.lit_low)
                return std::string("no '") + ch + "'" + where;
            for (const uint32_t p : c.pixels)
                full_grey = full_grey || p == light_grey;
            if (cursor)
                continue;
            const auto seen = looks.find(ch);
            if (seen != looks.end() && seen->second != c.pixels)
                return std::string("'") + ch + "' looks different" + where;
            for (const auto& [other, pixels] : looks)
                if (other != ch && pixels == c.pixels)
                    return std::string("'") + ch + "' looks like '" + other + "'" + where;
            looks[ch] = c.pixels;
        }
    }
    return full_grey ? "" : "no pixel in the full light grey";
}

class ConsoleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen_.started())
            GTEST_SKIP() << screen_.why_not();
    }

    Launch launch(bool console_in_window, const std::string& keys)
    {
        Launch l;
        l.program = TALVEX_EXECUTABLE;
        l.directory = scratch_.path();
        l.keys = keys;
        l.environment = screen_.window_environment();
        l.environment.push_back({"TALVEX_DISPLAY", "", true});
        l.environment.push_back({"SDL_RENDER_DRIVER", "", true});
        l.environment.push_back(console_in_window ? Launch::Variable{"TALVEX_CONSOLE", "window"}
                                                  : Launch::Variable{"TALVEX_CONSOLE", "", true});
        return l;
    }

    // The program's standard output without the console in the window.
    std::string plain_output(const std::string& keys)
    {
        const Outcome o = run(launch(false, keys), limit_ms);
        EXPECT_FALSE(o.timed_out);
        std::vector<std::string> frames = list_directory(scratch_.file("rec"));
        for (const std::string& f : frames)
            std::remove(scratch_.file("rec/" + f).c_str());
        return o.output;
    }

    // Starts the program as the desktop does: the console in the window, and
    // standard input at its end from the start.
    void start() { start(launch(true, "")); }

    void start(const Launch& l)
    {
        talvex_ = std::make_unique<Running>(l);
        ASSERT_TRUE(talvex_->started());
        const std::string id = xdotool({"search", "--sync", "--name", "^talvex"}, limit_ms);
        window_ = std::strtoul(id.c_str(), nullptr, 10);
        ASSERT_NE(window_, 0ul) << "no window named talvex appeared";
    }

    std::string xdotool(std::vector<std::string> arguments, int timeout_ms = 10000)
    {
        Launch l;
        l.program = "xdotool";
        l.arguments = std::move(arguments);
        l.directory = scratch_.path();
        l.environment = {{"DISPLAY", screen_.display()}};
        const Outcome o = run(l, timeout_ms);
        EXPECT_EQ(o.status, 0) << "xdotool: " << o.errors;
        return o.output;
    }

    // Waits until the window shows the screen (in the picture at left, top
    // of width x height); the last difference when it never does.
    std::string wait_for_console(const Screen& s, int left = 0, int top = 0, int width = 960, int height = 720)
    {
        std::string problem = "no picture";
        for (int waited = 0; waited < limit_ms && !talvex_->ended(); waited += 50) {
            WindowImage image;
            std::string why;
            if (grab_window(screen_.display(), window_, image, why)) {
                if (image.width != left * 2 + width || image.height != top * 2 + height)
                    problem = "the window is " + std::to_string(image.width) + " x " + std::to_string(image.height);
                else if ((problem = compare_console(image, s, left, top, width, height)).empty())
                    return "";
            }
            pause_ms(50);
        }
        return problem;
    }

    int frames_so_far() { return frames_recorded(scratch_.file("rec")); }

    // The window's title, as the window manager reads it.
    std::string title()
    {
        std::string t = xdotool({"getwindowname", std::to_string(window_)});
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }

    // Waits up to 5 s for the title to be want; the title last seen.
    std::string wait_for_title(const std::string& want)
    {
        std::string t;
        for (int waited = 0; waited < 5000; waited += 50) {
            if ((t = title()) == want)
                break;
            pause_ms(50);
        }
        return t;
    }

    VirtualScreen screen_;
    Scratch scratch_;
    std::unique_ptr<Running> talvex_;
    unsigned long window_ = 0;
};

TEST_F(ConsoleWindow, ShowsTheReportTakesTheKeyFromTheWindowFliesAndShowsTheConsoleAgain)
{
    scratch_.write("talvex.dat", catalogue(sky));
    const std::string expected_output = plain_output("x\033");
    const Screen report = screen_of(expected_output);
    ASSERT_EQ(report.lines[7], "Nacteno: 2000 z 32 hvezd") << expected_output;
    start();
    EXPECT_EQ(wait_for_console(report), "");

    // The end of standard input is no key press: the wait goes on, and
    // after a second the title says what a key does.
    pause_ms(400);
    EXPECT_FALSE(talvex_->ended());
    EXPECT_EQ(frames_so_far(), 0);
    EXPECT_EQ(wait_for_title("talvex - press any key to fly"), "talvex - press any key to fly");
    EXPECT_EQ(wait_for_console(report), "");  // the hint is in the title alone

    // A key typed in the window passes it; the same window shows the flight,
    // under the title that names the controls.
    xdotool({"key", "x"});
    for (int waited = 0; waited < limit_ms && frames_so_far() < 10 && !talvex_->ended(); waited += 20)
        pause_ms(20);
    ASSERT_GE(frames_so_far(), 10);
    WindowImage image;
    std::string why;
    ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
    Picture frame;
    ASSERT_TRUE(read_picture(scratch_.file("rec/000010.png"), frame, why)) << why;
    const std::vector<Lit> stars = lit_pixels(frame);
    ASSERT_EQ(stars.size(), sky.size());
    const pc::Rgb* vga = pc::vga_palette8();
    for (const Lit& star : stars) {
        const uint32_t colour = uint32_t(vga[star.colour].r) << 16 | uint32_t(vga[star.colour].g) << 8 | vga[star.colour].b;
        EXPECT_EQ(image.at(int((star.x + 0.5) * 3), int((star.y + 0.5) * 3.6)), colour);
    }

    EXPECT_EQ(title(), "talvex - mouse turns, left button faster, right button slower, Esc ends");

    // Esc ends the flight: the console is back, and stays until a key; after
    // a second the title says that a key ends talvex.
    xdotool({"key", "Escape"});
    EXPECT_EQ(wait_for_console(report), "");
    pause_ms(400);
    EXPECT_FALSE(talvex_->ended());
    EXPECT_EQ(wait_for_title("talvex - press any key to end"), "talvex - press any key to end");
    xdotool({"key", "space"});
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "");
    // Standard output: the very bytes of a run without the window console.
    EXPECT_EQ(o.output, expected_output);
}

TEST_F(ConsoleWindow, ACatalogueThatCannotBeLoadedStaysReadableUntilTheWindowIsClosed)
{
    const std::string expected_output = plain_output("");
    const Screen error = screen_of(expected_output);
    ASSERT_NE(error.lines[3].find("talvex.dat"), std::string::npos) << expected_output;
    start();
    EXPECT_EQ(wait_for_console(error), "");
    pause_ms(400);
    EXPECT_FALSE(talvex_->ended());

    // A wider window: the console keeps its 4:3 shape, between black bars.
    xdotool({"windowmove", std::to_string(window_), "0", "0"});
    xdotool({"windowsize", std::to_string(window_), "1200", "720"});
    EXPECT_EQ(wait_for_console(error, 120, 0, 960, 720), "");

    std::string why;
    ASSERT_TRUE(close_window(screen_.display(), window_, why)) << why;
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 0) << o.errors;  // the program's own status for this
    // The host's way home, on standard error alone.
    EXPECT_EQ(o.errors.rfind("talvex: cannot open talvex.dat in " + scratch_.path() + " (No such file or directory)", 0),
              0u) << o.errors;
    EXPECT_EQ(o.output, expected_output);
}

// PrintScreen, and Ctrl+F5 where desktops keep PrintScreen, save what the
// window shows: the console, 1600 x 1200 like the flight's pictures.
TEST_F(ConsoleWindow, PrintScreenAtTheKeyWaitSavesTheConsoleAsShown)
{
    scratch_.write("talvex.dat", catalogue(sky));
    const Screen report = screen_of(plain_output("x\033"));
    start();
    EXPECT_EQ(wait_for_console(report), "");
    std::vector<Picture> shots;
    for (const char* key : {"Print", "ctrl+F5"}) {
        SCOPED_TRACE(key);
        const std::string name = "talvex000" + std::to_string(shots.size() + 1) + ".png";
        xdotool({"key", key});
        EXPECT_EQ(wait_for_title("talvex - saved " + scratch_.file(name)), "talvex - saved " + scratch_.file(name));
        Picture shot;
        std::string why;
        ASSERT_TRUE(read_picture(scratch_.file(name), shot, why)) << why;
        ASSERT_EQ(shot.width, 1600u);
        ASSERT_EQ(shot.height, 1200u);
        // Read as the window's picture is read: the console's text, cell by
        // cell, light grey on black.
        WindowImage image;
        image.width = 1600;
        image.height = 1200;
        for (const uint8_t index : shot.pixels)
            image.pixels.push_back(uint32_t(shot.palette[3 * index]) << 16 | uint32_t(shot.palette[3 * index + 1]) << 8 |
                                   shot.palette[3 * index + 2]);
        EXPECT_EQ(compare_console(image, report, 0, 0, 1600, 1200), "");
        shots.push_back(shot);
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].pixels, shots[1].pixels);
    // The keys are the host's: the wait goes on.
    EXPECT_FALSE(talvex_->ended());
    EXPECT_EQ(frames_so_far(), 0);
    std::string why;
    ASSERT_TRUE(close_window(screen_.display(), window_, why)) << why;
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_EQ(o.status, 1) << o.errors;
}

TEST_F(ConsoleWindow, ClosingTheWindowAtTheKeyWaitEndsTheProgram)
{
    scratch_.write("talvex.dat", catalogue(sky));
    const Screen report = screen_of(plain_output("x\033"));
    start();
    EXPECT_EQ(wait_for_console(report), "");
    std::string why;
    ASSERT_TRUE(close_window(screen_.display(), window_, why)) << why;
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_FALSE(o.timed_out);
    // The close passes the wait and ends the flight at once, as Esc does.
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_LE(frames_so_far(), 1);
}

// A standard descriptor closed when the program starts (a shell's <&-, >&-
// or 2>&-, a launcher that leaves one closed): the next file opened would
// take its number, and the connection to the X server would be read as the
// keys, or get the console's text or an error message written into it. Each
// run must show the console where it should, fly, and end on Esc.
struct ClosedCase {
    const char* name;
    int closed;               // the descriptor closed
    bool console_in_window;   // TALVEX_CONSOLE=window
    Launch::Variable setting; // one more, or none (an empty name)
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptor : public ConsoleWindow, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDescriptor, TakesNoFileForItAndTheFlightShowsAndEnds)
{
    const ClosedCase& c = GetParam();
    scratch_.write("talvex.dat", catalogue(sky));
    const Screen report = screen_of(plain_output("x\033"));
    Launch l = launch(c.console_in_window, "");
    l.closed = {c.closed};
    if (!c.setting.name.empty())
        l.environment.push_back(c.setting);
    start(l);
    if (c.console_in_window) {
        EXPECT_EQ(wait_for_console(report), "");
        xdotool({"key", "x"});
    }
    // (The console on standard output: the end of standard input passed
    // the key wait.)
    for (int waited = 0; waited < limit_ms && frames_so_far() < 5 && !talvex_->ended(); waited += 20)
        pause_ms(20);
    ASSERT_GE(frames_so_far(), 5) << "the flight did not show";
    xdotool({"key", "Escape"});
    if (c.console_in_window) {
        EXPECT_EQ(wait_for_console(report), "");
        xdotool({"key", "space"});
    }
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_FALSE(o.timed_out) << "still running after Esc";
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    AtTheStart, ClosedDescriptor,
    ::testing::Values(ClosedCase{"input_closed_console_in_the_window", 0, true, {}},
                      ClosedCase{"output_closed_console_in_the_window", 1, true, {}},
                      // The frame times cannot be written: a message in flight.
                      ClosedCase{"errors_closed_and_frame_times_that_fail", 2, false,
                                 {"TALVEX_FRAME_TIMES", "/dev/full"}}),
    [](const auto& info) { return std::string(info.param.name); });

// SDL's offscreen driver shows the window to nobody: piped keys drive the
// program as without the setting, and nothing waits for a key at the end.
TEST(ConsoleSetting, AWindowNobodySeesWaitsForNoKeyThatCannotCome)
{
    Scratch scratch;
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.path();
    l.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", "", true}, {"WAYLAND_DISPLAY", "", true},
                     {"TALVEX_RECORD", "", true}, {"TALVEX_DISPLAY", "", true},
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"}};
    const Outcome plain_error = run(l, limit_ms);
    scratch.write("talvex.dat", catalogue(sky));
    l.keys = "x\033";
    const Outcome plain_flight = run(l, limit_ms);
    ASSERT_EQ(plain_flight.status, 1) << plain_flight.errors;

    l.environment.push_back({"TALVEX_CONSOLE", "window"});
    const Outcome flight = run(l, limit_ms);
    EXPECT_FALSE(flight.timed_out);
    EXPECT_EQ(flight.status, 1) << flight.errors;
    EXPECT_EQ(flight.output, plain_flight.output);
    // The end of the input passes the wait, as without the setting.
    l.keys = "";
    std::remove(scratch.file("talvex.dat").c_str());
    const Outcome error = run(l, limit_ms);
    EXPECT_FALSE(error.timed_out);
    EXPECT_EQ(error.status, 0) << error.errors;
    EXPECT_EQ(error.output, plain_error.output);
}

TEST(ConsoleSetting, AnUnknownValueIsRefused)
{
    Scratch scratch;
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.path();
    l.environment = {{"TALVEX_CONSOLE", "windows"}};
    const Outcome o = run(l, limit_ms);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.errors, "talvex: TALVEX_CONSOLE=windows: it can be window or terminal\n");
}

TEST(ConsoleSetting, TheConsoleInTheWindowNeedsTheWindow)
{
    Scratch scratch;
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.path();
    l.environment = {{"TALVEX_CONSOLE", "window"}, {"TALVEX_DISPLAY", "terminal"}};
    const Outcome o = run(l, limit_ms);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.errors, "talvex: TALVEX_CONSOLE=window: the console can be shown in the window only, and "
                        "TALVEX_DISPLAY is terminal\n");
}

}  // namespace
