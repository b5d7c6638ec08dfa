// talvex.scr under Wine on a virtual X server: /s flies stars full screen
// and ends on a key; /p draws into a window of the test's own helper and
// ends when that window goes; /c opens its dialog and keeps a setting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/xvfb.h"
#include "windows/wine.h"

using namespace flight;

namespace {

constexpr int limit_ms = 60000;

class WineSaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wine_.ready()) << wine_.why_not();
        // The screensaver beside its catalogue, as the zip and the
        // installer put them: that is the catalogue it flies.
        scratch_.write("talvex.dat", read_file(TALVEX_BUNDLED_CATALOGUE));
        scratch_.write("talvex.scr", read_file(windows_program("talvex.scr")));
        mkdir(scratch_.file("elsewhere").c_str(), 0777);
    }

    int frames_so_far() { return frames_recorded(scratch_.file("rec")); }
    bool wait_for_frames(Running& running, int count)
    {
        return flight::wait_for_frames(scratch_.file("rec"), count, limit_ms, &running);
    }

    // The lit pixels of a window's picture.
    static int lit(const WindowImage& image)
    {
        return int(std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return p != 0; }));
    }

    Wine wine_;
    Scratch scratch_;
};

TEST_F(WineSaver, FullScreenFliesMovingStarsAndEndsOnAKey)
{
    // Started elsewhere, as Windows starts it (in its system folder).
    Running saver(wine_.launch(scratch_.file("talvex.scr"), scratch_.file("elsewhere"), "",
                               {{"TALVEX_RECORD", scratch_.file("rec")}}, {"/s"}));
    ASSERT_TRUE(saver.started());
    const unsigned long window = wine_.find_window("^talvex$");
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(wait_for_frames(saver, 60));
    WindowImage first, later;
    std::string why;
    ASSERT_TRUE(grab_window(wine_.display(), window, first, why)) << why;
    ASSERT_TRUE(wait_for_frames(saver, frames_so_far() + 30));
    ASSERT_TRUE(grab_window(wine_.display(), window, later, why)) << why;
    // Over the whole screen, with stars, and they move.
    std::string screen = wine_.xdotool({"getdisplaygeometry"});
    EXPECT_EQ(std::to_string(first.width) + " " + std::to_string(first.height) + "\n", screen);
    EXPECT_GT(lit(first), 100);
    EXPECT_NE(first.pixels, later.pixels);
    // The recorded frames differ too: the autopilot flies.
    EXPECT_NE(read_file(scratch_.file("rec/000030.png")), read_file(scratch_.file("rec/000060.png")));
    wine_.xdotool({"key", "--window", std::to_string(window), "a"});
    const Outcome o = saver.wait(20000);
    EXPECT_FALSE(o.timed_out) << "a key did not end the screensaver";
    EXPECT_EQ(o.status, 0) << o.errors;
}

TEST_F(WineSaver, PreviewDrawsInTheWindowItIsGivenAndEndsWithIt)
{
    Running host(wine_.launch(windows_program("preview_host.exe"), scratch_.path(), "",
                              {{"TALVEX_RECORD", scratch_.file("rec")}}, {scratch_.file("talvex.scr")}));
    ASSERT_TRUE(host.started());
    const unsigned long window = wine_.find_window("^talvex preview host$");
    ASSERT_NE(window, 0ul);
    ASSERT_TRUE(wait_for_frames(host, 30));
    // It flies: the frames it drew differ.
    ASSERT_TRUE(wait_for_frames(host, 60));
    EXPECT_NE(read_file(scratch_.file("rec/000030.png")), read_file(scratch_.file("rec/000060.png")));
    // The preview takes no input: the key goes to the host, which closes,
    // and the screensaver ends with its window.
    wine_.xdotool({"key", "--window", std::to_string(window), "a"});
    const Outcome o = host.wait(30000);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 0) << o.errors;
    // It drew in a child window of the host's, covering the host's 320 x
    // 240. (Wine does not show another process's drawing in a child
    // window on the X screen, so the window's pixels cannot be looked at
    // here; the recorded frames are what it drew.)
    EXPECT_NE(o.output.find("preview child: talvex 320x240"), std::string::npos) << o.output;
}

TEST_F(WineSaver, SettingsDialogKeepsTheSeed)
{
    Running dialog(wine_.launch(scratch_.file("talvex.scr"), scratch_.path(), "", {}, {"/c"}));
    ASSERT_TRUE(dialog.started());
    const unsigned long window = wine_.find_window("^talvex screensaver$");
    ASSERT_NE(window, 0ul);
    // The seed's field has the focus; OK keeps what was typed there.
    wine_.xdotool({"type", "--window", std::to_string(window), "--delay", "20", "31415"});
    wine_.xdotool({"key", "--window", std::to_string(window), "Return"});
    const Outcome o = dialog.wait(20000);
    EXPECT_FALSE(o.timed_out) << "OK did not close the dialog";
    EXPECT_EQ(o.status, 0) << o.errors;
    const Outcome query = wine_.run(wine_.launch("reg", scratch_.path(), "", {},
                                                 {"query", "HKCU\\Software\\talvex\\Screensaver", "/v", "AutopilotSeed"}),
                                    limit_ms);
    EXPECT_NE(query.output.find("31415"), std::string::npos) << query.output << query.errors;
    // Opened again and cancelled, the seed stays as it was kept.
    Running again(wine_.launch(scratch_.file("talvex.scr"), scratch_.path(), "", {}, {"/c"}));
    const unsigned long second = wine_.find_window("^talvex screensaver$");
    ASSERT_NE(second, 0ul);
    wine_.xdotool({"key", "--window", std::to_string(second), "Escape"});
    EXPECT_EQ(again.wait(20000).status, 0);
    const Outcome still = wine_.run(wine_.launch("reg", scratch_.path(), "", {},
                                                 {"query", "HKCU\\Software\\talvex\\Screensaver", "/v", "AutopilotSeed"}),
                                    limit_ms);
    EXPECT_NE(still.output.find("31415"), std::string::npos) << still.output;
    // Put back for the other cases, which share the prefix.
    wine_.run(wine_.launch("reg", scratch_.path(), "", {}, {"delete", "HKCU\\Software\\talvex", "/f"}), limit_ms);
}

}  // namespace
