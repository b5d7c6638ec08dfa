// The program itself (main(), built under another name) on the PC's core
// with fake ports and the autopilot at the controls: a short flight through
// a small catalogue replayed with a seed, its figures, and the user's key
// and mouse taking it over. The clock is the fake's, so a flight of many
// seconds takes a moment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flight/sky.h"
#include "pc/core/autopilot.h"
#include "pc/fake_ports.h"
#include "pc/core/machine.h"
#include "pc/dos/pc.h"
#include "pc/dos/pc_calls.h"
#include "support/scratch.h"

int talvex_program_main();

namespace {

// A screen that keeps of each frame only what the test looks at.
struct Seen {
    std::vector<std::vector<unsigned char>> frames;
    std::vector<std::string> titles;  // the title when each frame was shown
};

struct WatchingScreen : fake::Screen {
    Seen* seen;
    std::string title;
    void present(const pc::FrameUpdate& f) override
    {
        seen->frames.emplace_back(f.pixels, f.pixels + pc::frame_bytes);
        seen->titles.push_back(title);
    }
    void set_title(const std::string& t) override { title = t; }
};

struct Flown {
    int status = -1;
    Seen seen;
    bool autopilot_at_end = false;
};

// Flies `frames` frames with seed, hand(input, frame) giving the user's
// input at each pump, then Esc.
Flown fly(uint32_t seed, int frames, std::function<void(pc::Input&, int)> hand = nullptr)
{
    test_support::Scratch scratch;
    scratch.write("talvex.dat", flight::catalogue(flight::small_field(777)));
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(scratch.path().c_str()), 0);

    Flown flown;
    fake::Console console;
    fake::Clock clock;
    fake::Pipe pipe{clock};
    pipe.ends = false;  // a keyboard nobody types at
    fake::Screens screens;
    fake::Captures captures;
    captures.dir = scratch.path();
    screens.make = [&flown, &frames, &hand] {
        auto s = std::make_unique<WatchingScreen>();
        s->seen = &flown.seen;
        Seen* seen = &flown.seen;
        s->on_pump = [seen, frames, hand](pc::Input& in) {
            const int frame = int(seen->frames.size());
            if (hand)
                hand(in, frame);
            if (frame == frames)
                in.keys.push(27);
        };
        return std::unique_ptr<fake::Screen>(std::move(s));
    };
    pc::HostSettings settings;
    settings.autopilot = true;
    settings.autopilot_seed_given = true;
    settings.autopilot_seed = seed;
    {
        pc::Machine machine(settings, pc::Ports{console, pipe, clock, screens, captures}, pc::vmem);
        pc::run_on(&machine);
        flown.status = talvex_program_main();
        flown.autopilot_at_end = machine.cockpit().autopilot().frame > 0 && machine.cockpit().autopilot_flies();
        pc::run_on(nullptr);
    }
    EXPECT_EQ(chdir(here), 0);
    return flown;
}

int stars_in(const std::vector<unsigned char>& frame)
{
    int n = 0;
    for (unsigned char c : frame)
        n += pc::shows_as_star(c);
    return n;
}

const std::string autopilot_title = "talvex - autopilot: move the mouse or press a key to take over";
const std::string controls_title = "talvex - mouse turns, left button faster, right button slower, Esc ends";

TEST(AutopilotMachine, AShortFlightReplaysWithItsSeedAndKeepsTheStarsInViewAndMoving)
{
    constexpr int frames = 750;  // 15 s
    const Flown a = fly(21, frames);
    const Flown b = fly(21, frames);
    const Flown c = fly(22, frames);
    ASSERT_EQ(a.status, 1);  // the Esc after the frames, which the program reads as always
    ASSERT_GE(a.seen.frames.size(), size_t(frames));
    EXPECT_EQ(a.seen.frames, b.seen.frames);
    EXPECT_NE(a.seen.frames, c.seen.frames);
    int fewest = 1 << 30;
    for (int f = 100; f < frames; f++)
        fewest = std::min(fewest, stars_in(a.seen.frames[size_t(f)]));
    EXPECT_GE(fewest, 40);
    for (int w = 0; w + 100 <= frames; w += 100) {
        int moving = 0;
        for (int f = w + 1; f < w + 100; f++)
            moving += a.seen.frames[size_t(f)] != a.seen.frames[size_t(f - 1)];
        EXPECT_GE(moving, 90) << "the window from frame " << w + 1;
    }
    EXPECT_EQ(a.seen.titles[10], autopilot_title);
}

TEST(AutopilotMachine, TheUsersKeyOrMouseTakesItOverAndDoesWhatItAlwaysDoes)
{
    constexpr int at = 300, frames = 400;
    const Flown alone = fly(21, frames);
    // Space: the program stops, and so does the view, the autopilot gone.
    const Flown spaced = fly(21, frames, [](pc::Input& in, int frame) {
        if (frame == at)
            in.keys.push(' ');
    });
    ASSERT_EQ(spaced.status, 1);
    EXPECT_FALSE(spaced.autopilot_at_end);
    for (int f = 0; f < at; f++)
        ASSERT_EQ(spaced.seen.frames[size_t(f)], alone.seen.frames[size_t(f)]) << "frame " << f;
    for (int f = at + 3; f < frames; f++)
        EXPECT_EQ(spaced.seen.frames[size_t(f)], spaced.seen.frames[size_t(at + 2)]) << "frame " << f;
    EXPECT_EQ(spaced.seen.titles.back(), controls_title);

    // Motion: the view turns by it (a tenth of a radian), and flies on at
    // the speed the autopilot left, straight: no more turning of its own.
    const Flown moved = fly(21, frames, [](pc::Input& in, int frame) {
        if (frame == at)
            in.mouse.add_motion(100, 0);
    });
    EXPECT_FALSE(moved.autopilot_at_end);
    EXPECT_NE(moved.seen.frames[size_t(at + 5)], alone.seen.frames[size_t(at + 5)]);
    EXPECT_NE(moved.seen.frames[size_t(frames - 1)], moved.seen.frames[size_t(frames - 2)]);  // still flying
    EXPECT_EQ(moved.seen.titles.back(), controls_title);
}

}  // namespace
