// The screensaver on a virtual X server (Xvfb), as XScreenSaver runs its
// hacks: into a window someone else made (-window-id, or -root with
// XSCREENSAVER_WINDOW), and on the root window (-root). The pixels are read
// back from the X server. And the desktop's screensaver: held off while the
// user flies (SDL's way), not in the screensaver's own flight. And the
// autopilot in a window of its own, which the user's mouse takes over.
// And the owner's window resized (the picture follows) and destroyed (the
// flight ends quietly).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "flight/process.h"
#include "flight/sky.h"
#include "flight/xvfb.h"

using namespace flight;

namespace {

// A field ahead that fills the view.
std::vector<Star> field()
{
    std::vector<Star> stars;
    for (int i = 0; i < 200; i++)
        stars.push_back({3.0 + (i % 7), -1.2 + 0.012 * i, -0.8 + 0.008 * ((i * 37) % 200)});
    return stars;
}

// Pixels of the window that are not black.
int lit(const WindowImage& image)
{
    int n = 0;
    for (uint32_t p : image.pixels)
        n += (p & 0xFFFFFF) != 0;
    return n;
}

class Screensaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screen_.started())
            GTEST_SKIP() << screen_.why_not();
        display_ = XOpenDisplay(screen_.display().c_str());
        ASSERT_NE(display_, nullptr);
        scratch_.write("talvex.dat", catalogue(field()));
    }
    void TearDown() override
    {
        if (display_)
            XCloseDisplay(display_);
    }

    // A window of the test's own, as XScreenSaver makes one for its hack.
    Window make_window(const char* name)
    {
        const int s = DefaultScreen(display_);
        const Window w = XCreateSimpleWindow(display_, RootWindow(display_, s), 10, 10, 400, 300, 0,
                                             BlackPixel(display_, s), BlackPixel(display_, s));
        XStoreName(display_, w, name);
        XMapWindow(display_, w);
        XSync(display_, False);
        return w;
    }

    // A window's ID as XScreenSaver writes it: 0x and hex digits.
    static std::string id_of(Window w)
    {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lX", (unsigned long)w);
        return id;
    }

    Launch talvex(std::vector<std::string> arguments, std::vector<Launch::Variable> more = {})
    {
        Launch l;
        l.program = TALVEX_EXECUTABLE;
        l.arguments = std::move(arguments);
        l.directory = scratch_.path();
        l.keep_input_open = true;  // not the end of piped input, which would pass the wait at once
        l.environment = screen_.window_environment();
        l.environment.push_back({"XSCREENSAVER_WINDOW", "", true});
        for (const Launch::Variable& v : more)
            l.environment.push_back(v);
        return l;
    }

    bool wait_for_frames(Running& running, size_t n)
    {
        return flight::wait_for_frames(scratch_.file("rec"), int(n), 30000, &running);
    }

    // What the window shows now, once the stars have had a few frames.
    int lit_in(unsigned long window)
    {
        WindowImage image;
        std::string why;
        EXPECT_TRUE(grab_window(screen_.display(), window, image, why)) << why;
        return lit(image);
    }

    VirtualScreen screen_;
    Scratch scratch_;
    Display* display_ = nullptr;
};

TEST_F(Screensaver, ItDrawsIntoAWindowSomeoneElseMadeAndLeavesItsTitle)
{
    struct Way {
        const char* what;
        std::vector<std::string> arguments;
        bool by_variable;
    };
    const Way ways[] = {
        {"-window-id 0x...", {"-window-id", ""}, false},
        {"--window-id 0x...", {"--window-id", ""}, false},
        {"-root with XSCREENSAVER_WINDOW", {"-root"}, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const Window w = make_window("their window");
        const std::string id = id_of(w);
        std::vector<std::string> arguments = way.arguments;
        std::vector<Launch::Variable> more;
        if (way.by_variable)
            more.push_back({"XSCREENSAVER_WINDOW", id});
        else
            arguments[1] = id;
        EXPECT_EQ(lit_in(w), 0);
        Running running(talvex(arguments, more));
        ASSERT_TRUE(wait_for_frames(running, 100));
        EXPECT_GT(lit_in(w), 50);
        char* name = nullptr;
        XFetchName(display_, w, &name);
        EXPECT_STREQ(name, "their window");
        XFree(name);
        // The autopilot flies: no key wait held it, and nobody typed.
        const Outcome o = running.wait(0);
        EXPECT_EQ(o.output, "");  // the console goes nowhere, not into XScreenSaver's log
        XDestroyWindow(display_, w);
        XSync(display_, False);
        std::system(("rm -rf " + scratch_.file("rec")).c_str());
    }
}

TEST_F(Screensaver, ItDrawsOnTheRootWindow)
{
    const Window root = DefaultRootWindow(display_);
    Running running(talvex({"-root"}));
    ASSERT_TRUE(wait_for_frames(running, 100));
    EXPECT_GT(lit_in(root), 50);
}

// Xvfb's own screensaver, set to start after a second without input (on a
// server of the test's own: once it has started and been reset, it waits
// for input to count again). SDL suspends it (the X screensaver extension)
// while its windows are up; the screensaver lets it start.
class DesktopScreensaver : public Screensaver {
protected:
    void SetUp() override
    {
        Screensaver::SetUp();
        if (IsSkipped())
            return;
        int event, error;
        if (!XScreenSaverQueryExtension(display_, &event, &error))
            GTEST_SKIP() << "the X server has no screensaver extension";
        XSetScreenSaver(display_, 1, 0, DontPreferBlanking, AllowExposures);
        XSync(display_, False);
    }
    // The state 3 s on: ScreenSaverOn or ScreenSaverOff.
    int state_soon()
    {
        pause_ms(3000);
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
        const int state = info->state;
        XFree(info);
        return state;
    }
};

TEST_F(DesktopScreensaver, IsHeldOffWhileTheUserFlies)
{
    Running flight(talvex({}, {{"TALVEX_AUTOPILOT", "1"}}));
    ASSERT_TRUE(wait_for_frames(flight, 20));
    EXPECT_EQ(state_soon(), ScreenSaverOff);
}

TEST_F(DesktopScreensaver, StartsOverTheScreensaversFlight)
{
    const Window w = make_window("their window");
    const std::string id = id_of(w);
    Running saver(talvex({"-window-id", id}));
    ASSERT_TRUE(wait_for_frames(saver, 20));
    EXPECT_EQ(state_soon(), ScreenSaverOn);
    EXPECT_FALSE(saver.ended());
}

std::string title_of(Display* display, Window w)
{
    char* name = nullptr;
    XFetchName(display, w, &name);
    std::string title = name ? name : "";
    XFree(name);
    return title;
}

TEST_F(Screensaver, InAWindowOfItsOwnTheUsersMouseTakesTheFlightOver)
{
    const std::string autopilot = "talvex - autopilot: move the mouse or press a key to take over";
    const std::string controls = "talvex - mouse turns, left button faster, right button slower, Esc ends";
    Running flight(talvex({"--autopilot"}));
    ASSERT_TRUE(wait_for_frames(flight, 30));
    // The window: the one whose title names the autopilot.
    Window root_return, parent, *children = nullptr, window = 0;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count && !window; i++)
        if (title_of(display_, children[i]) == autopilot)
            window = children[i];
    XFree(children);
    ASSERT_NE(window, 0ul) << "no window titled for the autopilot";
    // Flying, the autopilot's own counts turn the view whether or not the
    // window has the focus.
    pause_ms(1000);
    EXPECT_EQ(title_of(display_, window), autopilot);
    ASSERT_TRUE(set_focus(screen_.display(), window));
    pause_ms(500);  // SDL takes a focus change in after a moment
    // The user's motion, as a mouse's (XTest, through xdotool).
    Launch move;
    move.program = "xdotool";
    move.arguments = {"mousemove", "--window", std::to_string(window), "100", "100", "sleep", "0.3",
                      "mousemove_relative", "--", "25", "10"};
    move.directory = scratch_.path();
    move.environment = {{"DISPLAY", screen_.display()}};
    ASSERT_EQ(run(move, 10000).status, 0);
    std::string title;
    for (int i = 0; i < 100 && (title = title_of(display_, window)) != controls; i++)
        pause_ms(20);
    EXPECT_EQ(title, controls);
    EXPECT_FALSE(flight.ended());
}

// XScreenSaver may destroy its window before it signals the hack: the
// flight ends as when the screen is closed, quietly, without an X error.
TEST_F(Screensaver, ItEndsQuietlyWhenItsWindowIsDestroyed)
{
    const Window w = make_window("their window");
    const std::string id = id_of(w);
    Running running(talvex({"-window-id", id}));
    ASSERT_TRUE(wait_for_frames(running, 20));
    XDestroyWindow(display_, w);
    XSync(display_, False);
    const Outcome o = running.wait(5000);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors, "");
}

// A window's ID that names no window to draw in (never made, a pixmap, an
// InputOnly window, one destroyed before the start) is told in one line,
// with status 2, as a malformed ID is.
TEST_F(Screensaver, AnIdOfNoWindowToDrawInIsOneLineAndStatus2)
{
    const int s = DefaultScreen(display_);
    const Pixmap pixmap = XCreatePixmap(display_, RootWindow(display_, s), 16, 16, DefaultDepth(display_, s));
    XSetWindowAttributes none = {};
    const Window input_only =
        XCreateWindow(display_, RootWindow(display_, s), 0, 0, 50, 50, 0, 0, InputOnly, CopyFromParent, 0, &none);
    XMapWindow(display_, input_only);
    const Window destroyed = make_window("gone");
    XDestroyWindow(display_, destroyed);
    XSync(display_, False);
    struct Case {
        const char* what;
        unsigned long id;
        const char* said;
    };
    const Case cases[] = {
        {"never made", 0x1234567, "to draw in (destroyed, never made, or not a window)"},
        {"a pixmap", pixmap, "to draw in (destroyed, never made, or not a window)"},
        {"destroyed", destroyed, "to draw in (destroyed, never made, or not a window)"},
        {"InputOnly", input_only, "is an InputOnly window: nothing can be drawn in it"},
    };
    for (const Case& c : cases) {
        // XSCREENSAVER_WINDOW is read as -window-id is: one case of it.
        const std::vector<bool> ways = c.id == 0x1234567 ? std::vector<bool>{false, true} : std::vector<bool>{false};
        for (const bool by_variable : ways) {
            SCOPED_TRACE(std::string(c.what) + (by_variable ? ", XSCREENSAVER_WINDOW" : ", -window-id"));
            const std::string id = id_of(c.id);
            Launch l = by_variable ? talvex({"-root"}, {{"XSCREENSAVER_WINDOW", id}}) : talvex({"-window-id", id});
            l.keep_input_open = false;
            const Outcome o = run(l, 10000);
            EXPECT_EQ(o.status, 2) << o.errors;
            EXPECT_EQ(o.errors.find("X Error"), std::string::npos) << o.errors;
            EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
            EXPECT_NE(o.errors.find(c.said), std::string::npos) << o.errors;
            EXPECT_EQ(o.errors.rfind("talvex: ", 0), 0u) << o.errors;
        }
    }
    XFreePixmap(display_, pixmap);
    XDestroyWindow(display_, input_only);
}

// The window's owner may change its size (a screen added, a resolution
// changed): the picture follows, and fills the window again.
TEST_F(Screensaver, ThePictureFollowsItsWindowsSize)
{
    const Window w = make_window("their window");
    const std::string id = id_of(w);
    Running running(talvex({"-window-id", id}));
    ASSERT_TRUE(wait_for_frames(running, 20));
    XResizeWindow(display_, w, 800, 600);
    XSync(display_, False);
    // Stars past the old size, to the right and below, once the flight has
    // taken the new size in.
    int right = 0, below = 0;
    for (int tries = 0; tries < 50 && (right <= 10 || below <= 10); tries++) {
        pause_ms(100);
        WindowImage image;
        std::string why;
        ASSERT_TRUE(grab_window(screen_.display(), w, image, why)) << why;
        ASSERT_EQ(image.width, 800);
        right = below = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                if ((image.at(x, y) & 0xFFFFFF) != 0) {
                    right += x >= 420;
                    below += y >= 320;
                }
    }
    EXPECT_GT(right, 10);
    EXPECT_GT(below, 10);
    EXPECT_FALSE(running.ended());
}

}  // namespace
