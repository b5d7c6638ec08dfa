// Flights in a real window: the program on a virtual X server (Xvfb), with
// real input sent by xdotool, the frames it showed recorded and read back.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/program_view.h"
#include "flight/sky.h"
#include "flight/xvfb.h"
#include "pc/core/palette.h"

using namespace flight;

namespace {

// Stars ahead, near enough that flying a few hundred units shows, each in a
// colour of its own.
const std::vector<Star> sky = {
    {2.0, -0.31, 0.1},    // colour 2, right of the centre
    {5.3, 0.8, -0.4},     // colour 5, left and below
    {3.0, 0.5, 0.6},      // colour 3, left and above
    {40.0, 2.0, 1.5},     // colour 40, far
};

constexpr int limit_ms = 20000;

class WindowFlight : public ::testing::Test {
protected:
    explicit WindowFlight(const std::vector<std::string>& server_options = {}) : screen_(server_options) {}

    // SDL's renderer: "auto" lets the window choose (on Xvfb it scales the
    // picture itself, as there is no graphics processor).
    virtual std::string renderer() const { return "auto"; }
    // The catalogue flown through, and settings beside the window's.
    virtual std::string catalogue_text() const { return catalogue(sky); }
    virtual std::vector<Launch::Variable> more_environment() const { return {}; }

    void SetUp() override
    {
        if (!screen_.started())
            GTEST_SKIP() << screen_.why_not();
        scratch_.write("talvex.dat", catalogue_text());
        Launch l;
        l.program = TALVEX_EXECUTABLE;
        l.directory = scratch_.path();
        l.keys = "x";  // passes the key wait; then keys come from the window
        l.environment = screen_.window_environment();
        // Where captures would go if the directory could not be written: a
        // home of the test's own, not the user's.
        l.environment.push_back({"HOME", scratch_.file("home")});
        l.environment.push_back({"XDG_CONFIG_HOME", "", true});
        const std::string r = renderer();
        l.environment.push_back(r == "auto" ? Launch::Variable{"SDL_RENDER_DRIVER", "", true}
                                            : Launch::Variable{"SDL_RENDER_DRIVER", r});
        for (const Launch::Variable& v : more_environment())
            l.environment.push_back(v);
        talvex_ = std::make_unique<Running>(l);
        ASSERT_TRUE(talvex_->started());
        window_ = find_window();
        ASSERT_NE(window_, 0ul) << "no window named talvex appeared";
        // The flight is under way and the window has the pointer.
        ASSERT_TRUE(wait_for_frames(10));
    }

    // Runs xdotool on the virtual screen; its output.
    std::string xdotool(std::vector<std::string> arguments, int timeout_ms = 10000)
    {
        Launch l;
        l.program = "xdotool";
        l.arguments = std::move(arguments);
        l.directory = tool_directory_.empty() ? scratch_.path() : tool_directory_;
        l.environment = {{"DISPLAY", screen_.display()}};
        const Outcome o = run(l, timeout_ms);
        EXPECT_EQ(o.status, 0) << "xdotool: " << o.errors;
        return o.output;
    }

    unsigned long find_window()
    {
        const std::string id = xdotool({"search", "--sync", "--name", "^talvex"}, limit_ms);
        return std::strtoul(id.c_str(), nullptr, 10);
    }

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
            t = title();
            if (t == want)
                break;
            pause_ms(50);
        }
        return t;
    }

    int frames_so_far() { return frames_recorded(scratch_.file("rec")); }
    bool wait_for_frames(int count) { return flight::wait_for_frames(scratch_.file("rec"), count, limit_ms, talvex_.get()); }

    // The latest frame, once a few more have been shown after now.
    Picture frame_after_a_while(int frames = 5)
    {
        const int n = frames_so_far() + frames;
        EXPECT_TRUE(wait_for_frames(n));
        return recorded(n);
    }

    // Frame n as recorded (TALVEX_RECORD=rec/).
    Picture recorded(int n)
    {
        Picture p;
        std::string why;
        EXPECT_TRUE(read_picture(recorded_frame(scratch_.file("rec"), n), p, why)) << why;
        return p;
    }

    // The directory the program runs in (scratch_, and the home in it)
    // taken away; the tools run elsewhere from then on.
    void take_away_running_directory()
    {
        elsewhere_ = std::make_unique<Scratch>();
        tool_directory_ = elsewhere_->path();
        Launch rm;
        rm.program = "rm";
        rm.arguments = {"-rf", scratch_.path()};
        rm.directory = elsewhere_->path();
        // The flight goes on recording frames there meanwhile: a frame made
        // while rm reads the directory leaves it not empty, so rm goes again.
        int status = -1;
        for (int tries = 0; tries < 20 && status != 0; tries++)
            status = run(rm, 10000).status;
        ASSERT_EQ(status, 0);
    }

    Outcome close_and_wait()
    {
        std::string why;
        EXPECT_TRUE(close_window(screen_.display(), window_, why)) << why;
        return talvex_->wait(limit_ms);
    }

    // The default window shows the frame at three times its size, 4:3; a
    // wider one keeps the shape, centred between black bars.
    void shows_the_frame_and_fits_a_resized_window();

    // Where the star of each colour (one pixel each) is.
    struct Place {
        int colour, x, y;
    };
    static std::vector<Place> places(const Picture& p)
    {
        std::vector<Place> out;
        for (const Lit& l : lit_pixels(p))
            out.push_back(Place{l.colour, l.x, l.y});
        std::sort(out.begin(), out.end(), [](const Place& a, const Place& b) { return a.colour < b.colour; });
        return out;
    }

    VirtualScreen screen_;
    Scratch scratch_;
    std::unique_ptr<Scratch> elsewhere_;  // made when scratch_ is taken away
    std::string tool_directory_;  // where xdotool runs, when not in scratch_
    std::unique_ptr<Running> talvex_;
    unsigned long window_ = 0;
};

TEST_F(WindowFlight, MouseMovedRightTurnsTheViewRight)
{
    const Picture before = frame_after_a_while();
    // Standing still: the view does not change by itself.
    EXPECT_EQ(frame_after_a_while().pixels, before.pixels);
    for (int i = 0; i < 5; i++) {
        xdotool({"mousemove_relative", "--", "10", "0"});
        pause_ms(30);
    }
    const Picture after = frame_after_a_while();
    const std::vector<Place> a = places(before), b = places(after);
    ASSERT_EQ(a.size(), sky.size());
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE("star in colour " + std::to_string(a[i].colour));
        EXPECT_EQ(b[i].colour, a[i].colour);
        // 50 counts turn 0.05 rad: a star shifts left by some 25 pixels and
        // stays at its height.
        EXPECT_LT(b[i].x, a[i].x - 10);
        EXPECT_GT(b[i].x, a[i].x - 40);
        EXPECT_NEAR(b[i].y, a[i].y, 2);
    }
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

TEST_F(WindowFlight, LeftButtonSpeedsUp)
{
    const Picture before = frame_after_a_while();
    // Held for 40 frames: the speed grows by 0.1 a frame to about 4.
    xdotool({"mousedown", "1"});
    EXPECT_TRUE(wait_for_frames(frames_so_far() + 40));
    xdotool({"mouseup", "1"});
    const Picture released = frame_after_a_while();
    const Picture later = frame_after_a_while(25);

    // Flying forward: the stars move out from the centre, and go on moving
    // once the button is up (the speed stays).
    for (const auto& [earlier, then] : {std::pair(&before, &released), std::pair(&released, &later)}) {
        const std::vector<double> moves = outward_moves(*earlier, *then);
        ASSERT_GE(moves.size(), 2u);
        double most = 0.0;
        for (const double m : moves) {
            EXPECT_GE(m, -0.5);
            most = std::max(most, m);
        }
        EXPECT_GT(most, 1.0);
    }
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

TEST_F(WindowFlight, KeysTypedInTheWindowFlyAndEscEnds)
{
    const Picture before = frame_after_a_while();
    xdotool({"type", "--delay", "40", "iiiiiiiiiiiiiiiiiiii"});
    const Picture after = frame_after_a_while(25);
    const std::vector<double> moves = outward_moves(before, after);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_GT(*std::max_element(moves.begin(), moves.end()), 1.0);
    xdotool({"key", "Escape"});
    const Outcome o = talvex_->wait(limit_ms);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 1) << o.errors;
}

// Where the camera stood for a frame: the middle of the camera positions
// (from -500 on, in steps of 2) from which the sky looks exactly like it;
// NAN when none does.
double camera_x_of(const Picture& frame)
{
    double first = NAN, last = NAN;
    for (double x = -500; x <= 3000; x += 2) {
        if (compare_view(frame, sky, x, 0).empty()) {
            if (std::isnan(first))
                first = x;
            last = x;
        } else if (!std::isnan(first)) {
            break;
        }
    }
    return (first + last) / 2;
}

TEST_F(WindowFlight, ButtonHeldWhileTheFocusGoesDoesNotSpeedUpForEver)
{
    // Up to some speed with the left button; then the focus goes elsewhere
    // with the button still down, where its release is never seen.
    xdotool({"mousedown", "1"});
    EXPECT_TRUE(wait_for_frames(frames_so_far() + 15));
    ASSERT_TRUE(set_focus(screen_.display(), 0));
    const Picture a = frame_after_a_while(10);
    const Picture b = frame_after_a_while(60);
    const Picture c = frame_after_a_while(60);
    xdotool({"mouseup", "1"});
    const double xa = camera_x_of(a), xb = camera_x_of(b), xc = camera_x_of(c);
    ASSERT_FALSE(std::isnan(xa) || std::isnan(xb) || std::isnan(xc)) << xa << " " << xb << " " << xc;
    // Flying on at the speed reached: two equal stretches of 60 frames. (A
    // button still counted as held would add 0.1 a frame: some 360 units
    // more in the second stretch.)
    EXPECT_GT(xb - xa, 30.0);
    EXPECT_LT(std::abs((xc - xb) - (xb - xa)), 120.0) << "from " << xa << " to " << xb << " to " << xc;
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

// The libraries a process has mapped, one path a line.
std::string mapped_files(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

bool opengl_driver_loaded(const std::string& maps)
{
    for (const char* name : {"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa"})
        if (maps.find(name) != std::string::npos)
            return true;
    return false;
}

// Xvfb has no graphics processor and says so (no DRI extensions): the window
// draws on the processor without ever loading an OpenGL driver (Mesa's
// llvmpipe, tens of megabytes).
TEST_F(WindowFlight, NoOpenGLDriverIsLoadedOnAServerWithoutAGraphicsProcessor)
{
    frame_after_a_while();
    EXPECT_FALSE(opengl_driver_loaded(mapped_files(talvex_->pid())));
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

class WindowWithOpenGL : public WindowFlight {
protected:
    std::string renderer() const override { return "opengl"; }
};

// The check above sees a driver that is there: with SDL's OpenGL renderer
// asked for, Mesa's is loaded.
TEST_F(WindowWithOpenGL, TheOpenGLRendererAskedForLoadsTheDriver)
{
    frame_after_a_while();
    EXPECT_TRUE(opengl_driver_loaded(mapped_files(talvex_->pid())));
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

// The frame as the window shows it: the picture 4:3 as large as fits and
// centred, each frame pixel a sharp block 5:6 in shape in its VGA colour.
void expect_picture(const WindowImage& image, const Picture& frame, int left, int top, int width, int height)
{
    const pc::Rgb* vga = pc::vga_palette8();
    const std::vector<Lit> stars = lit_pixels(frame);
    ASSERT_FALSE(stars.empty());
    for (const Lit& star : stars) {
        SCOPED_TRACE("frame pixel (" + std::to_string(star.x) + ", " + std::to_string(star.y) + ")");
        const uint32_t colour = uint32_t(vga[star.colour].r) << 16 | uint32_t(vga[star.colour].g) << 8 |
                                vga[star.colour].b;
        // The middle of the block shows the colour exactly.
        const int cx = left + int((star.x + 0.5) * width / 320);
        const int cy = top + int((star.y + 0.5) * height / 200);
        ASSERT_EQ(image.at(cx, cy), colour);
        // Across: whole pixels of the enlargement, no blur (the picture is
        // 3 times 320 wide). Down: 3.6 rows, the rows at the edges blended.
        int across = 0, down = 0;
        for (int x = cx - 6; x <= cx + 6; x++)
            across += image.at(x, cy) == colour;
        for (int y = cy - 6; y <= cy + 6; y++)
            down += image.at(cx, y) != 0;
        EXPECT_EQ(across, width / 320);
        EXPECT_GE(down, height / 200);
        EXPECT_LE(down, height / 200 + 2);
    }
    // Nothing else is lit: at most a block and its blended edges a star.
    int lit = 0;
    for (const uint32_t p : image.pixels)
        lit += p != 0;
    EXPECT_LE(lit, int(stars.size()) * (width / 320) * (height / 200 + 2));
    EXPECT_GE(lit, int(stars.size()) * (width / 320) * (height / 200));
    // Beside the picture: black.
    for (int y = 0; y < image.height; y += 7) {
        for (int x = 0; x < image.width; x += 7) {
            if (x < left || x >= left + width || y < top || y >= top + height) {
                ASSERT_EQ(image.at(x, y), 0u) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

void WindowFlight::shows_the_frame_and_fits_a_resized_window()
{
    const Picture frame = frame_after_a_while();
    WindowImage image;
    std::string why;
    ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
    // The default window: three times the frame, 4:3.
    ASSERT_EQ(image.width, 960);
    ASSERT_EQ(image.height, 720);
    expect_picture(image, frame, 0, 0, 960, 720);

    // Wider: the picture keeps its shape, centred between black bars.
    xdotool({"windowmove", std::to_string(window_), "0", "0"});
    xdotool({"windowsize", std::to_string(window_), "1200", "720"});
    const Picture same = frame_after_a_while(10);
    EXPECT_EQ(same.pixels, frame.pixels);
    ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
    ASSERT_EQ(image.width, 1200);
    ASSERT_EQ(image.height, 720);
    expect_picture(image, frame, 120, 0, 960, 720);

    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

class WindowPicture : public WindowFlight, public ::testing::WithParamInterface<const char*> {
protected:
    std::string renderer() const override { return GetParam(); }
};

TEST_P(WindowPicture, ShowsTheFrame4To3WithSharpPixelsAndFitsAResizedWindow)
{
    shows_the_frame_and_fits_a_resized_window();
}

// Waits up to a second for the pointer grab to come or go.
bool grab_becomes(const std::string& display, bool grabbed)
{
    for (int waited = 0; waited < 1000; waited += 20) {
        if (pointer_grabbed(display) == grabbed)
            return true;
        pause_ms(20);
    }
    return false;
}

TEST_F(WindowFlight, PointerIsCapturedOnlyWhileTheWindowHasTheFocus)
{
    // The flight hides the cursor: the window holds the pointer.
    EXPECT_TRUE(grab_becomes(screen_.display(), true));
    ASSERT_TRUE(set_focus(screen_.display(), 0));
    EXPECT_TRUE(grab_becomes(screen_.display(), false)) << "still captured without the focus";
    ASSERT_TRUE(set_focus(screen_.display(), window_));
    EXPECT_TRUE(grab_becomes(screen_.display(), true)) << "not captured again with the focus back";
    // And the mouse turns the view again.
    const Picture before = frame_after_a_while();
    xdotool({"mousemove_relative", "--", "30", "0"});
    const Picture after = frame_after_a_while();
    EXPECT_NE(after.pixels, before.pixels);
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

// A mouse that moves over the window, or is clicked there, while another
// window has the focus is no mouse of the flight's: the view stays as it
// was (the speed is 0, so any turn or speed-up would show).
TEST_F(WindowFlight, TheMouseOverTheWindowWithoutTheFocusChangesNothing)
{
    ASSERT_TRUE(set_focus(screen_.display(), 0));
    ASSERT_TRUE(grab_becomes(screen_.display(), false));
    const Picture before = frame_after_a_while();
    const std::string id = std::to_string(window_);
    for (int i = 0; i < 20; i++) {
        xdotool({"mousemove", "--window", id, std::to_string(100 + 13 * i), std::to_string(80 + 7 * i)});
        pause_ms(20);
    }
    xdotool({"click", "1"});
    xdotool({"click", "3"});
    const Picture after = frame_after_a_while(10);
    EXPECT_EQ(after.pixels, before.pixels) << "the view moved while the window had no focus";
    // With the focus back, the mouse turns the view again.
    ASSERT_TRUE(set_focus(screen_.display(), window_));
    ASSERT_TRUE(grab_becomes(screen_.display(), true));
    for (int i = 0; i < 5; i++) {
        xdotool({"mousemove_relative", "--", "10", "0"});
        pause_ms(30);
    }
    EXPECT_NE(frame_after_a_while().pixels, before.pixels) << "the view did not turn with the focus back";
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}


const std::string controls_title = "talvex - mouse turns, left button faster, right button slower, Esc ends";

// A screenshot is the frame as a 4:3 screen showed it: 1600 x 1200, every
// frame pixel a block of 5 x 6 of its palette index, 8-bit indexed with the
// VGA palette (to the highest index used), square pixels.
void expect_screen_picture_of(const Picture& shot, const Picture& frame)
{
    ASSERT_EQ(shot.width, 1600u);
    ASSERT_EQ(shot.height, 1200u);
    EXPECT_EQ(shot.bit_depth, 8);
    EXPECT_EQ(shot.colour_type, 3);  // palette
    EXPECT_FALSE(shot.has_aspect);
    EXPECT_EQ(shot.palette, vga_palette_to_highest_index(shot));
    ASSERT_FALSE(lit_pixels(frame).empty());
    int wrong = 0;
    for (int y = 0; y < 1200; y++)
        for (int x = 0; x < 1600; x++)
            wrong += shot.at(x, y) != frame.at(x / 5, y / 6);
    EXPECT_EQ(wrong, 0) << "pixels not of their frame pixel's block";
}

TEST_F(WindowFlight, PrintScreenSavesTheFrameUnderTheNextFreeNameAndTheTitleSaysSo)
{
    EXPECT_EQ(title(), controls_title);
    scratch_.write("talvex0001.png", "taken");
    const Picture frame = frame_after_a_while();
    // The view stands still: each picture is the frame on the screen, and
    // the title names the file just written.
    std::string why;
    for (const char* name : {"talvex0002.png", "talvex0003.png"}) {
        SCOPED_TRACE(name);
        xdotool({"key", "Print"});
        const std::string said = "talvex - saved " + scratch_.file(name);
        EXPECT_EQ(wait_for_title(said), said);
        Picture shot;
        ASSERT_TRUE(read_picture(scratch_.file(name), shot, why)) << why;
        expect_screen_picture_of(shot, frame);
    }
    EXPECT_EQ(read_file(scratch_.file("talvex0001.png")), "taken");
    // The recorded frames stay exact, 320 x 200 with the 5:6 pixel aspect.
    const Picture recorded = frame_after_a_while(1);
    EXPECT_EQ(recorded.width, 320u);
    EXPECT_EQ(recorded.height, 200u);
    EXPECT_TRUE(recorded.has_aspect);
    EXPECT_EQ(recorded.aspect_x, 5u);
    EXPECT_EQ(recorded.aspect_y, 6u);
    // About two seconds later the title names the controls again.
    const auto noted = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for_title(controls_title), controls_title);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - noted).count();
    EXPECT_GT(after, 1.0);
    EXPECT_LT(after, 3.5);
    // PrintScreen is the host's: the program read no key, the flight goes on.
    EXPECT_FALSE(talvex_->ended());
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

// The lit pixels of the window in the band at the bottom of its picture,
// where the notice goes, that are white (the notice's letters; the sky has
// no white star).
int white_in_notice_band(const WindowImage& image)
{
    int white = 0;
    for (int y = image.height * 5 / 6; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            white += image.at(x, y) == 0xFFFFFFu;
    return white;
}

TEST_F(WindowFlight, TheNoticeShowsOverThePictureForSecondsAndNeverInTheFrameOrTheScreenshot)
{
    const Picture frame = frame_after_a_while();
    WindowImage image;
    std::string why;
    ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
    ASSERT_EQ(white_in_notice_band(image), 0);
    const auto pressed = std::chrono::steady_clock::now();
    xdotool({"key", "Print"});
    const std::string path = scratch_.file("talvex0001.png");
    ASSERT_EQ(wait_for_title("talvex - saved " + path), "talvex - saved " + path);
    // Shown over the picture: white letters in the bottom band.
    int white = 0;
    for (int waited = 0; waited < 2000 && white == 0; waited += 50) {
        frame_after_a_while(1);
        ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
        white = white_in_notice_band(image);
    }
    EXPECT_GT(white, 200) << "no notice over the picture";
    // Not in the frames recorded meanwhile, nor in the screenshot.
    EXPECT_EQ(frame_after_a_while(2).pixels, frame.pixels);
    Picture shot;
    ASSERT_TRUE(read_picture(path, shot, why)) << why;
    expect_screen_picture_of(shot, frame);
    // A few seconds on it is gone, and the picture beneath is as it was.
    for (int waited = 0; waited < 12000 && white > 0; waited += 50) {
        pause_ms(50);
        ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
        white = white_in_notice_band(image);
    }
    // (Four seconds after the program took the key in, which is after it
    // was sent; a loaded machine may be slow to look.)
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_EQ(white, 0);
    EXPECT_GT(after, 3.9);
    EXPECT_LT(after, 12.0);
    frame_after_a_while(2);
    ASSERT_TRUE(grab_window(screen_.display(), window_, image, why)) << why;
    expect_picture(image, frame, 0, 0, 960, 720);
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

TEST_F(WindowFlight, CtrlPrintScreenRecordsTheFlightAsAGifUnderTheNextFreeName)
{
    scratch_.write("talvex0001.gif", "taken");
    const Picture frame = frame_after_a_while();
    // Frames shown before the first press, and after the second is seen:
    // the recording holds no more than the frames between.
    const int before_press = frames_so_far();
    xdotool({"key", "ctrl+Print"});
    std::string name;
    for (int waited = 0; waited < limit_ms && name.find("recording") == std::string::npos; waited += 20) {
        name = xdotool({"getwindowname", std::to_string(window_)});
        pause_ms(20);
    }
    EXPECT_EQ(name, "talvex - recording " + scratch_.file("talvex0002.gif") + ", Ctrl+F6 ends it\n");
    const int first = frames_so_far();
    ASSERT_TRUE(wait_for_frames(first + 30));
    xdotool({"key", "ctrl+Print"});
    for (int waited = 0; waited < limit_ms && name.find("saved") == std::string::npos; waited += 20) {
        name = xdotool({"getwindowname", std::to_string(window_)});
        pause_ms(20);
    }
    EXPECT_EQ(name, "talvex - saved " + scratch_.file("talvex0002.gif") + "\n");
    const int last = frames_so_far();
    // The recording is the host's: the flight goes on, no key was read.
    EXPECT_FALSE(talvex_->ended());
    EXPECT_EQ(read_file(scratch_.file("talvex0001.gif")), "taken");

    int error = 0;
    GifFileType* gif = DGifOpenFileName(scratch_.file("talvex0002.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    // Every frame shown between the two presses, give or take the frames
    // around each press.
    EXPECT_GE(gif->ImageCount, 30);
    EXPECT_LE(gif->ImageCount, last - before_press + 1);
    // The view stood still: the first picture is the frame, 2 x 2.4 a pixel.
    ASSERT_GE(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    ASSERT_EQ(image.ImageDesc.Width, 640);
    ASSERT_EQ(image.ImageDesc.Height, 480);
    int differ = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            differ += image.RasterBits[y * 640 + x] != frame.at(x / 2, y * 5 / 12);
    EXPECT_EQ(differ, 0);
    for (int n = 1; n < gif->ImageCount; n++)
        EXPECT_EQ(gif->SavedImages[n].ImageDesc.Width * gif->SavedImages[n].ImageDesc.Height, 1);
    DGifCloseFile(gif, nullptr);
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

TEST_F(WindowFlight, PrintScreenThatCannotWriteSaysWhyInTheTitle)
{
    ASSERT_TRUE(wait_for_frames(3));
    // The directory the program runs in goes away: no file can be made there.
    ASSERT_NO_FATAL_FAILURE(take_away_running_directory());
    // Nor in the pictures folder of a home that went with it: both places
    // are named, each with its own cause.
    xdotool({"key", "Print"});
    const std::string want = "talvex - screenshot not saved: the current directory cannot be written (No such "
                             "file or directory), and " + scratch_.file("home") +
                             "/Pictures cannot be made (No such file or directory)";
    EXPECT_EQ(wait_for_title(want), want);
    EXPECT_EQ(wait_for_title(controls_title), controls_title);
    EXPECT_FALSE(talvex_->ended());
    // (Its standard error went with the directory.)
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1);
}

// The pictures folder's settings may be anything a user has: a FIFO in
// place of user-dirs.dirs is not read (nothing writes it, and reading would
// wait for ever), so the picture goes to ~/Pictures and the flight goes on;
// XDG_PICTURES_DIR in the environment comes before the file.
class WindowWithOddHome : public WindowFlight {
protected:
    WindowWithOddHome()
    {
        mkdir(home_.file(".config").c_str(), 0755);
        mkfifo(home_.file(".config/user-dirs.dirs").c_str(), 0644);
    }
    virtual bool pictures_dir_given() const { return false; }
    std::vector<Launch::Variable> more_environment() const override
    {
        return {{"HOME", home_.path()}, pictures_dir_given()
                                            ? Launch::Variable{"XDG_PICTURES_DIR", home_.file("Bilder")}
                                            : Launch::Variable{"XDG_PICTURES_DIR", "", true}};
    }

    // PrintScreen where the directory the program runs in has gone: the
    // picture goes to the pictures folder, path, and the flight goes on.
    void expect_screenshot_in(const std::string& path)
    {
        ASSERT_TRUE(wait_for_frames(3));
        ASSERT_NO_FATAL_FAILURE(take_away_running_directory());
        xdotool({"key", "Print"});
        EXPECT_EQ(wait_for_title("talvex - saved " + path), "talvex - saved " + path);
        EXPECT_TRUE(access(path.c_str(), R_OK) == 0);
        EXPECT_FALSE(talvex_->ended());
        const Outcome o = close_and_wait();
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(o.status, 1);
    }
    Scratch home_;
};

class WindowWithPicturesDir : public WindowWithOddHome {
protected:
    bool pictures_dir_given() const override { return true; }
};

TEST_F(WindowWithOddHome, AFifoForUserDirsIsNotReadAndTheFlightGoesOn)
{
    expect_screenshot_in(home_.file("Pictures/talvex/talvex0001.png"));
}

TEST_F(WindowWithPicturesDir, XdgPicturesDirInTheEnvironmentComesFirst)
{
    expect_screenshot_in(home_.file("Bilder/talvex/talvex0001.png"));
}

// Turning without a mouse: arrow keys held turn and tilt the view as mouse
// motion would, at a radian a second (1000 counts), through the bundled
// catalogue, whose 2000 stars pin the view to the count. Frames are compared
// with the program's own view of the motion, and timed by the program's
// clock (TALVEX_FRAME_TIMES).
class WindowArrows : public WindowFlight {
protected:
    std::string catalogue_text() const override { return read_file(TALVEX_BUNDLED_CATALOGUE); }
    std::vector<Launch::Variable> more_environment() const override
    {
        return {{"TALVEX_FRAME_TIMES", "times.txt"}};
    }

    static long long now_us()
    {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);  // the program's clock
        return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
    }

    // A key held for about ms: the counts it may have given in all (it is
    // seen held from the first look for input after it went down to the
    // first after it came up, and the program looks once a frame: bounds
    // from the moments xdotool was run and the longest gap between frames
    // then, less what a gap above 100 ms does not count), and two frames
    // shown while it was surely held, with the moments they were shown.
    struct Held {
        long lowest = 0, highest = 0;
        int first = 0, last = 0;
        long long first_us = 0, last_us = 0;
    };
    Held hold(const std::string& key, int ms)
    {
        const long long down_sent = now_us();
        xdotool({"keydown", key});
        const long long down_done = now_us();
        pause_ms(ms);
        const long long up_sent = now_us();
        xdotool({"keyup", key});
        const long long up_done = now_us();
        frame_after_a_while(3);
        Held h;
        long long gap = 0, uncounted = 0, before = -1;
        std::istringstream times(read_file(scratch_.file("times.txt")));
        long frame;
        long long at;
        while (times >> frame >> at) {
            if (before >= 0 && at > down_sent && before < up_done + 200000) {
                gap = std::max(gap, at - before);
                uncounted += std::max(0LL, at - before - 100000);
            }
            before = at;
            // Seen at the next look for input, read by the frame after it.
            if (at > down_done + 80000 && at < up_sent) {
                if (!h.first) {
                    h.first = int(frame);
                    h.first_us = at;
                }
                h.last = int(frame);
                h.last_us = at;
            }
        }
        EXPECT_GT(gap, 0) << "no frame times while the key was held";
        EXPECT_GE(h.last, h.first + 10) << "too few frames while the key was held";
        // The program looks for input after each frame's wait: the gaps
        // between its looks are the frames' give or take a wake-up's delay.
        gap += 10000;
        h.lowest = long((up_sent - down_done - gap - uncounted) / 1000) - 2;
        h.highest = long((up_done - down_sent + gap) / 1000) + 2;
        return h;
    }

    // Of the counts lowest to highest along the key's way (turn or tilt,
    // sign +1 for Right and Up, -1 for Left and Down), the one whose view
    // after the motion so far is the frame, and how many pixels that view
    // differs in. (The view depends on the sums of the motion alone. Many
    // small turns and one of the same sum may still differ in a star right
    // on a pixel's edge, in single precision: up to 2 pixels count as the
    // same view.)
    struct Way {
        int sign;
        bool tilt;
    };
    struct Found {
        long counts = 0;
        int differing = -1;
        bool same() const { return differing >= 0 && differing <= 2; }
    };
    Found find_view(const Picture& frame, Way way, long lowest, long highest, long so_far_x, long so_far_y)
    {
        const std::string cat = scratch_.file("talvex.dat");
        Found best;
        for (long n = std::max(0L, lowest); n <= highest && best.differing != 0; n++) {
            flight::Reading r;
            r.dx = int(so_far_x + (way.tilt ? 0 : way.sign * n));
            r.dy = int(so_far_y + (way.tilt ? way.sign * n : 0));
            const std::vector<unsigned char> want = program_view(cat, {r});
            int differing = 0;
            for (size_t i = 0; i < want.size(); i++)
                differing += want[i] != frame.pixels[i];
            if (best.differing < 0 || differing < best.differing)
                best = {way.sign * n, differing};
        }
        return best;
    }

    // How far the stars moved from one frame shown while the key was held
    // to one 3 frames later, across (tilt false) or down: the shift that
    // carries most lit pixels onto lit pixels, give or take one.
    int moved_while_held(const Held& held, bool tilt)
    {
        const Picture a = recorded(held.first), b = recorded(held.first + 3);
        int best = 0, most = -1;
        for (int shift = -40; shift <= 40; shift++) {
            int carried = 0;
            for (const Lit& l : lit_pixels(a)) {
                const int x = l.x + (tilt ? 0 : shift), y = l.y + (tilt ? shift : 0);
                bool found = false;
                for (int ny = y - 1; ny <= y + 1 && !found; ny++)
                    for (int nx = x - 1; nx <= x + 1 && !found; nx++)
                        found = nx >= 0 && nx < 320 && ny >= 0 && ny < 200 && b.at(nx, ny) != 0;
                carried += found;
            }
            if (carried > most) {
                most = carried;
                best = shift;
            }
        }
        return best;
    }

    // Holds the key, and checks what it did: the stars moved the way
    // expected (moving: the sign of their shift, across or down, between
    // two frames while held), two frames while held are the program's views
    // of motion as far apart as a radian a second makes it in the time
    // between them, and the view once the key is up is the program's view
    // after the counts it may have given in all, and stands still. Returns
    // the counts it gave, with sign.
    long check_key(const std::string& key, int ms, Way way, int moving, long so_far_x, long so_far_y)
    {
        SCOPED_TRACE(key);
        const Held h = hold(key, ms);
        if (moving > 0)
            EXPECT_GT(moved_while_held(h, way.tilt), 15) << "the stars did not move the way " << key << " goes";
        else
            EXPECT_LT(moved_while_held(h, way.tilt), -15) << "the stars did not move the way " << key << " goes";

        const Found a = find_view(recorded(h.first), way, 0, h.highest, so_far_x, so_far_y);
        EXPECT_TRUE(a.same()) << "frame " << h.first << " is no view of the program's (best: " << a.counts
                              << " counts, " << a.differing << " pixels differ)";
        const long expected = long((h.last_us - h.first_us) / 1000);
        const Found b = find_view(recorded(h.last), way, way.sign * a.counts + expected - 40,
                                  way.sign * a.counts + expected + 40, so_far_x, so_far_y);
        EXPECT_TRUE(b.same()) << "frame " << h.last << " is no view of the program's (best: " << b.counts
                              << " counts, " << b.differing << " pixels differ)";
        const double rate = double(b.counts - a.counts) * way.sign * 1e6 / double(h.last_us - h.first_us);
        // The frames' times are when they were shown, the counts go by when
        // input was taken in: on a busy machine the two drift apart by a few
        // frames' worth (the core's test pins the rate exactly).
        EXPECT_NEAR(rate, 1000.0, 100.0) << "counts a second while " << key << " was held";

        const Picture still = frame_after_a_while();
        EXPECT_EQ(frame_after_a_while().pixels, still.pixels) << "the view moves on after " << key << " is up";
        const Found all = find_view(still, way, h.lowest, h.highest, so_far_x, so_far_y);
        EXPECT_TRUE(all.same()) << "after " << key << " no motion of " << h.lowest << " to " << h.highest
                                << " counts gives the view shown (best: " << all.counts << ", "
                                << all.differing << " pixels differ)";
        return all.counts;
    }
};

TEST_F(WindowArrows, HeldTheyTurnAndTiltTheViewAtARadianASecond)
{
    ASSERT_EQ(frame_after_a_while().pixels, program_view(scratch_.file("talvex.dat"), {}));
    // Right turns right: the stars move left. Up tilts the view up (as the
    // mouse moved toward the user does): the stars move down.
    const long right = check_key("Right", 600, {+1, false}, -1, 0, 0);
    const long up = check_key("Up", 500, {+1, true}, +1, right, 0);
    const long left = check_key("Left", 500, {-1, false}, +1, right, up);
    check_key("Down", 500, {-1, true}, -1, right + left, up);
    // Their codes still went to the program, which flies on.
    EXPECT_FALSE(talvex_->ended());
    const Outcome o = close_and_wait();
    EXPECT_EQ(o.status, 1) << o.errors;
}

// The window's own scaling, and SDL's renderers doing it in two steps.
INSTANTIATE_TEST_SUITE_P(Renderers, WindowPicture, ::testing::Values("auto", "opengl", "software"));

// A server that shares no memory with its clients (as one on another
// machine): the window hands it the picture the other way, and shows the
// same.
class WindowWithoutSharedMemory : public WindowFlight {
protected:
    WindowWithoutSharedMemory() : WindowFlight({"-extension", "MIT-SHM"}) {}
};

TEST_F(WindowWithoutSharedMemory, ShowsTheFrameAsWell)
{
    shows_the_frame_and_fits_a_resized_window();
}

TEST_F(WindowFlight, ClosingTheWindowEndsTheFlightWithStatus1)
{
    const int shown = frames_so_far();
    const Outcome o = close_and_wait();
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "");
    // The frame that read the Esc still completed and was shown.
    EXPECT_GT(frames_so_far(), shown);
}

// Started where the user cannot write (the desktop entry starts in the
// catalogue's folder under /usr/share), the captures go to the user's
// pictures folder, under talvex/, made when missing: for both pairs of keys,
// and the same pictures as in the current directory. Run as an ordinary
// user (nobody, when the tests run as root).
TEST(CapturesElsewhere, WhereTheDirectoryCannotBeWrittenBothKeyPairsSaveInThePicturesFolder)
{
    VirtualScreen screen;
    if (!screen.started())
        GTEST_SKIP() << screen.why_not();
    const bool root = geteuid() == 0;
    Scratch scratch;
    const std::string run_in = scratch.file("stars"), home = scratch.file("home");
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(run_in.c_str(), 0755), 0);
    scratch.write("stars/talvex.dat", catalogue(sky));
    ASSERT_EQ(chmod(run_in.c_str(), 0555), 0);
    for (const std::string& dir : {home, home + "/.config", home + "/rec"}) {
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0) << dir;
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0) << dir;
    }
    // The pictures folder as xdg-user-dirs names it in a Czech session.
    const std::string pictures = home + "/Obr\xc3\xa1zky/talvex";
    scratch.write("home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Obr\xc3\xa1zky\"\n");

    Launch l;
    l.program = TALVEX_EXECUTABLE;
    if (root) {
        l.program = "setpriv";
        l.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", TALVEX_EXECUTABLE};
    }
    l.directory = run_in;
    l.keys = "x";
    l.environment = screen.window_environment();
    l.environment.push_back({"HOME", home});
    l.environment.push_back({"XDG_CONFIG_HOME", "", true});
    l.environment.push_back({"TALVEX_RECORD", home + "/rec"});
    Running talvex(l);
    ASSERT_TRUE(talvex.started());

    const auto xdotool = [&](std::vector<std::string> arguments) {
        Launch x;
        x.program = "xdotool";
        x.arguments = std::move(arguments);
        x.directory = scratch.path();
        x.environment = {{"DISPLAY", screen.display()}};
        const Outcome o = run(x, limit_ms);
        EXPECT_EQ(o.status, 0) << "xdotool: " << o.errors;
        std::string out = o.output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    };
    const std::string window = xdotool({"search", "--sync", "--name", "^talvex"});
    ASSERT_FALSE(window.empty()) << "no window named talvex appeared";
    const auto frames = [&] { return int(list_directory(home + "/rec").size()); };
    const auto wait_for_frames = [&](int n) {
        for (int waited = 0; waited < limit_ms && frames() < n && !talvex.ended(); waited += 20)
            pause_ms(20);
        return frames() >= n;
    };
    const auto wait_for_title = [&](const std::string& want) {
        std::string t;
        for (int waited = 0; waited < 5000 && (t = xdotool({"getwindowname", window})) != want; waited += 50)
            pause_ms(50);
        return t;
    };
    ASSERT_TRUE(wait_for_frames(10));
    // The view stands still: every picture is this frame.
    Picture frame;
    std::string why;
    ASSERT_TRUE(read_picture(home + "/rec/000010.png", frame, why)) << why;

    int shown = 0;
    for (const char* key : {"Print", "ctrl+F5"}) {
        SCOPED_TRACE(key);
        const std::string path = pictures + "/talvex000" + std::to_string(++shown) + ".png";
        xdotool({"key", "--window", window, key});
        EXPECT_EQ(wait_for_title("talvex - saved " + path), "talvex - saved " + path);
        Picture shot;
        ASSERT_TRUE(read_picture(path, shot, why)) << why;
        expect_screen_picture_of(shot, frame);
    }
    int recorded = 0;
    // (Ctrl+Alt+F5 never reaches an X client: the server keeps it.)
    for (const char* key : {"ctrl+Print", "ctrl+shift+F5", "ctrl+F6"}) {
        SCOPED_TRACE(key);
        const std::string path = pictures + "/talvex000" + std::to_string(++recorded) + ".gif";
        xdotool({"key", "--window", window, key});
        EXPECT_EQ(wait_for_title("talvex - recording " + path + ", Ctrl+F6 ends it"),
                  "talvex - recording " + path + ", Ctrl+F6 ends it");
        ASSERT_TRUE(wait_for_frames(frames() + 5));
        xdotool({"key", "--window", window, key});
        EXPECT_EQ(wait_for_title("talvex - saved " + path), "talvex - saved " + path);
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        ASSERT_NE(gif, nullptr) << path << ": " << GifErrorString(error);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
        ASSERT_GE(gif->ImageCount, 1);
        const SavedImage& image = gif->SavedImages[0];
        ASSERT_EQ(image.ImageDesc.Width, 640);
        ASSERT_EQ(image.ImageDesc.Height, 480);
        int differ = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                differ += image.RasterBits[y * 640 + x] != frame.at(x / 2, y * 5 / 12);
        EXPECT_EQ(differ, 0);
        DGifCloseFile(gif, nullptr);
    }
    // Nothing was written where the program runs, and the pictures are the
    // user's.
    std::vector<std::string> left = list_directory(run_in);
    std::erase_if(left, [](const std::string& name) { return name.rfind(".run", 0) == 0; });  // the test's own
    EXPECT_EQ(left, std::vector<std::string>{"talvex.dat"});
    struct stat st;
    ASSERT_EQ(stat((pictures + "/talvex0001.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? 65534u : geteuid());

    std::string closed;
    ASSERT_TRUE(close_window(screen.display(), std::strtoul(window.c_str(), nullptr, 10), closed)) << closed;
    const Outcome o = talvex.wait(limit_ms);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "");
    // The scratch directory can be removed again.
    chmod(run_in.c_str(), 0755);
}

}  // namespace
