// The autopilot in the real program: build/talvex with TALVEX_AUTOPILOT=1 and
// a seed, in SDL's offscreen driver, its frames recorded and read back. A
// seed replays the same flight, the flight keeps stars in view and moving,
// and the user's key takes it over and does what it always does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/sky.h"
#include "pc/core/autopilot.h"

using namespace flight;

namespace {

// What a flight recorded: its frames' colour indices.
struct Recorded {
    Outcome outcome;
    std::vector<std::vector<uint8_t>> frames;
};

// One flight of the program with the autopilot at the controls, its frames
// recorded into its scratch directory.
class Flight {
public:
    explicit Flight(const std::string& seed) : talvex_(launch(scratch_, seed)), rec_(scratch_.file("rec")) {}

    size_t frames() { return list_directory(rec_).size(); }
    bool ended() { return talvex_.ended(); }
    void type(const std::string& keys) { talvex_.type(keys); }

    // Types Esc: the user's way out.
    void end() { talvex_.type("\x1b"); }

    // Waits for the end and reads the frames back.
    Recorded finish()
    {
        Recorded r;
        r.outcome = talvex_.wait(30000);
        for (const std::string& name : list_directory(rec_)) {
            Picture p;
            std::string why;
            if (!read_picture(rec_ + "/" + name, p, why)) {
                ADD_FAILURE() << name << ": " << why;
                break;
            }
            r.frames.push_back(p.pixels);
        }
        return r;
    }

private:
    static Launch launch(const Scratch& scratch, const std::string& seed)
    {
        scratch.write("talvex.dat", catalogue(small_field(12345)));
        Launch l;
        l.program = TALVEX_EXECUTABLE;
        l.directory = scratch.path();
        l.keep_input_open = true;  // a keyboard nobody types at, until the test does
        l.environment = {
            {"SDL_VIDEODRIVER", "offscreen"},
            {"TALVEX_RECORD", "rec"},
            {"TALVEX_AUTOPILOT", "1"},
            {"TALVEX_AUTOPILOT_SEED", seed},
            {"DISPLAY", "", true},
            {"WAYLAND_DISPLAY", "", true},
            {"TALVEX_FRAME_TIMES", "", true},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"},
        };
        return l;
    }

    Scratch scratch_;
    Running talvex_;
    std::string rec_;
};

// Waits (up to a minute) until each flight has recorded `n` frames or ended.
void wait_for_frames(const std::vector<Flight*>& flights, size_t n)
{
    for (int i = 0; i < 6000; i++) {
        bool all = true;
        for (Flight* f : flights)
            all = all && (f->ended() || f->frames() >= n);
        if (all)
            return;
        pause_ms(10);
    }
}

// Flies with the autopilot until `frames` are recorded, then types `keys`
// (the user's), waits until `after` more frames are, and types Esc.
Recorded fly(const std::string& seed, size_t frames, const std::string& keys = "", size_t after = 0)
{
    Flight flight(seed);
    wait_for_frames({&flight}, frames);
    if (!keys.empty()) {
        flight.type(keys);
        wait_for_frames({&flight}, frames + after);
    }
    flight.end();
    return flight.finish();
}

int stars_in(const std::vector<uint8_t>& frame)
{
    int n = 0;
    for (uint8_t c : frame)
        n += pc::shows_as_star(c);
    return n;
}

TEST(AutopilotRun, ASeedReplaysTheSameFlightThatKeepsStarsInViewAndMoving)
{
    // The three flights fly at once: each records its frames at its own
    // pace, and the frames do not depend on it.
    constexpr size_t frames = 400;  // 8 s
    Flight first("3"), again("3"), other_seed("4");
    wait_for_frames({&first, &again, &other_seed}, frames);
    for (Flight* f : {&first, &again, &other_seed})
        f->end();
    const Recorded a = first.finish();
    const Recorded b = again.finish();
    const Recorded c = other_seed.finish();
    for (const Recorded* r : {&a, &b, &c}) {
        EXPECT_EQ(r->outcome.status, 1) << r->outcome.errors;  // Esc, typed after the frames
        ASSERT_GE(r->frames.size(), frames);
    }
    // The same seed, the same frames, however the frames were timed.
    size_t same = 0;
    while (same < frames && a.frames[same] == b.frames[same])
        same++;
    EXPECT_EQ(same, frames) << "the flights part at frame " << same + 1;
    // Another seed flies another way.
    size_t other = 0;
    for (size_t f = 0; f < frames; f++)
        other += a.frames[f] != c.frames[f];
    EXPECT_GT(other, frames / 2);

    // The figures of the flight: stars in view after the first 2 s, and in
    // each 2-s window, frames in which the stars move.
    int fewest = 1 << 30;
    for (size_t f = 100; f < frames; f++)
        fewest = std::min(fewest, stars_in(a.frames[f]));
    EXPECT_GE(fewest, 40);
    for (size_t w = 0; w + 100 <= frames; w += 100) {
        int moving = 0;
        for (size_t f = w + 1; f < w + 100; f++)
            moving += a.frames[f] != a.frames[f - 1];
        EXPECT_GE(moving, 90) << "the window from frame " << w + 1;
    }
}

TEST(AutopilotRun, TheUsersSpaceStopsTheFlightAndTheAutopilotWithIt)
{
    // After the space, the program's speed is 0 and nobody turns: every
    // frame is the same. (Had the autopilot flown on, it would have turned,
    // and sped up again.)
    const Recorded r = fly("3", 200, " ", 100);
    EXPECT_EQ(r.outcome.status, 1) << r.outcome.errors;
    ASSERT_GE(r.frames.size(), 300u);
    EXPECT_NE(r.frames[150], r.frames[199]);  // flying before
    const std::vector<uint8_t>& last = r.frames.back();
    size_t still = 0;
    for (size_t f = r.frames.size() - 1; f > 0 && r.frames[f - 1] == last; f--)
        still++;
    EXPECT_GE(still, 80u);
    EXPECT_GT(stars_in(last), 0);
}

}  // namespace
