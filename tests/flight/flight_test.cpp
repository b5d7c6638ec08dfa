// Whole-program flights: the real executable in a scratch directory with a
// small catalogue, keys piped in, SDL's offscreen or dummy video driver, and
// every shown frame recorded with TALVEX_RECORD and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/sky.h"
#include "pc/core/palette.h"

using namespace flight;

namespace {

const std::vector<Star> sky = {
    {2.0, -0.31, 0.1},     // depth 2500: column 211, row 83, colour 2
    {5.5, 0.8, -0.4},      // depth 6000: column 98, row 130, colour 6
    {40.0, 2.0, 1.5},      // depth 40500: column 135, row 81, colour 40
    {300.2, -30.0, 14.0},  // depth 300700: colour 300 mod 256 = 44
    {0.6, 0.05, 0.02},     // depth 1100: colour 1
    {1.0, 0.634, 0.11},    // column 1.5: the leftmost column drawn
    {1.0, 0.638, 0.11},    // column 0.5: column 0 is never drawn
    {1.0, -5.0, 0.0},      // far off to the right
    {-3.0, 0.1, 0.1},      // behind the eye: not drawn
    {-0.2, 0.01, 0.01},    // between the eye and the view plane: colour 0
};

constexpr int run_limit_ms = 60000;

// The flights talk to no desktop session bus. (Without one, libdbus tries to
// start one through the X display, and loses memory when that fails.)
const Launch::Variable no_session_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"};

struct Flight {
    Outcome outcome;
    std::vector<Picture> frames;
    std::string problem;  // frames that cannot be read, or gaps
};

Launch launch_in(const Scratch& scratch, const std::string& keys, const std::string& driver,
                 const std::string& record = "rec")
{
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.path();
    l.keys = keys;
    l.environment = {
        {"SDL_VIDEODRIVER", driver},
        {"TALVEX_RECORD", record},
        {"DISPLAY", "", true},
        {"WAYLAND_DISPLAY", "", true},
        {"TALVEX_FRAME_TIMES", "", true},
        no_session_bus,
    };
    return l;
}

// Reads DIR/000001.png, DIR/000002.png, ...: all of them, and no other file.
void read_frames(const std::string& directory, Flight& f)
{
    const std::vector<std::string> names = list_directory(directory);
    for (size_t n = 0; n < names.size(); n++) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%06zu.png", n + 1);
        if (names[n] != expected) {
            f.problem = "frame files: found " + names[n] + " where " + expected + " belongs";
            return;
        }
        Picture p;
        std::string why;
        if (!read_picture(directory + "/" + names[n], p, why)) {
            f.problem = why;
            return;
        }
        f.frames.push_back(std::move(p));
    }
}

Flight fly(const std::string& keys, const std::string& driver = "offscreen")
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    Flight f;
    f.outcome = run(launch_in(scratch, keys, driver), run_limit_ms);
    read_frames(scratch.file("rec"), f);
    return f;
}

std::string repeat(char c, int n) { return std::string(size_t(n), c); }

std::string repeat_pair(char a, char b, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(1, a) + b;
    return s;
}

bool same_pixels(const Picture& a, const Picture& b) { return a.pixels == b.pixels; }

// ---------------------------------------------------------------------------
// The start view, under both drivers that show nothing.

class StartView : public ::testing::TestWithParam<const char*> {};

TEST_P(StartView, StarsLandOnTheirPixelsInTheirColours)
{
    const Flight f = fly("x\033", GetParam());
    ASSERT_FALSE(f.outcome.timed_out);
    EXPECT_EQ(f.outcome.status, 1) << f.outcome.errors;
    EXPECT_EQ(f.outcome.errors, "");
    ASSERT_EQ(f.problem, "");
    // Esc is read in the first frame, which still completes: one frame.
    ASSERT_EQ(f.frames.size(), 1u);
    const Picture& frame = f.frames[0];

    // Worked out by hand from the projection for the first star, then for
    // all of them by the same formula.
    EXPECT_EQ(frame.at(211, 83), 2);
    EXPECT_EQ(frame.at(98, 130), 6);
    EXPECT_EQ(frame.at(135, 81), 40);
    EXPECT_EQ(frame.at(1, 72), 1);
    EXPECT_EQ(frame.at(0, 72), 0);
    EXPECT_EQ(compare_view(frame, sky, -500.0, 0), "");
    EXPECT_EQ(lit_pixels(frame).size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StartView, ::testing::Values("offscreen", "dummy"));

TEST(RecordedFrame, IsAnIndexedPictureWithTheVgaPaletteAndTheCrtAspect)
{
    const Flight f = fly("x\033");
    ASSERT_EQ(f.problem, "");
    ASSERT_EQ(f.frames.size(), 1u);
    const Picture& p = f.frames[0];
    EXPECT_EQ(p.width, 320u);
    EXPECT_EQ(p.height, 200u);
    EXPECT_EQ(p.bit_depth, 8);
    EXPECT_EQ(p.colour_type, 3);  // indexed
    // The VGA colours up to the highest index the frame uses (a frame of
    // every index has all 256: FramePng).
    ASSERT_FALSE(lit_pixels(p).empty());
    EXPECT_EQ(p.palette, vga_palette_to_highest_index(p));
    ASSERT_TRUE(p.has_aspect);
    // 5 wide to 6 high, no unit: 320 x 200 shows as 4:3.
    EXPECT_EQ(p.aspect_x * 6, p.aspect_y * 5);
    EXPECT_EQ(p.aspect_unit, 0);
}

// ---------------------------------------------------------------------------
// Flights driven by keys: every recorded frame must show the sky from where
// the camera is in that frame.

struct KeyFlight {
    const char* name;
    char wait_key;            // taken by the key wait before the flight
    std::string flight_keys;  // one code a frame, the last one Esc
    enum Motion { still, outward, inward } motion;  // stars between first and last frame
};

void PrintTo(const KeyFlight& k, std::ostream* os) { *os << k.name; }

class KeyFlights : public ::testing::TestWithParam<KeyFlight> {};

TEST_P(KeyFlights, EveryFrameShowsTheSkyFromTheCamera)
{
    const KeyFlight& k = GetParam();
    const Flight f = fly(std::string(1, k.wait_key) + k.flight_keys);
    ASSERT_FALSE(f.outcome.timed_out);
    EXPECT_EQ(f.outcome.status, 1) << f.outcome.errors;
    ASSERT_EQ(f.problem, "");
    // One key code a frame, the frame that read Esc included.
    ASSERT_EQ(f.frames.size(), k.flight_keys.size());
    const std::vector<double> path = camera_path(k.flight_keys);
    for (size_t n = 0; n < f.frames.size(); n++)
        EXPECT_EQ(compare_view(f.frames[n], sky, path[n], 1), "")
            << "frame " << n + 1 << ", camera at x = " << path[n];

    if (k.motion == KeyFlight::still) {
        for (size_t n = 1; n < f.frames.size(); n++)
            EXPECT_TRUE(same_pixels(f.frames[n], f.frames[0])) << "frame " << n + 1 << " differs";
        return;
    }
    // The stars seen in the first and the last frame went the same way, the
    // nearest of them by more than a pixel.
    const double sign = k.motion == KeyFlight::outward ? 1.0 : -1.0;
    const std::vector<double> moves = outward_moves(f.frames.front(), f.frames.back());
    ASSERT_GE(moves.size(), 2u);
    double most = 0.0;
    for (const double m : moves) {
        EXPECT_GE(sign * m, -0.5);
        most = std::max(most, sign * m);
    }
    EXPECT_GT(most, 1.0);
}

const KeyFlight key_flights[] = {
    {"i_flies_forward", 'x', repeat('i', 40) + repeat('.', 30) + "\033", KeyFlight::outward},
    {"k_flies_backward", 'x', repeat('k', 40) + repeat('.', 30) + "\033", KeyFlight::inward},
    {"upper_case_I_and_K_change_nothing", 'x', repeat('I', 15) + repeat('K', 15) + "\033", KeyFlight::still},
    {"other_keys_change_nothing", 'x', "ajl.,\r\t\b\001" + repeat('j', 10) + "\033", KeyFlight::still},
    {"extended_second_codes_act", 'x', repeat_pair('\0', 'i', 20) + repeat('.', 30) + "\033",
     KeyFlight::outward},
    {"esc_at_the_key_wait_does_not_end_the_flight", '\033', "...\033", KeyFlight::still},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyFlights, ::testing::ValuesIn(key_flights),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyFlightsStop, SpaceStopsTheCameraAndKUndoesI)
{
    // Up to speed, then a space: from the frame after it, nothing moves.
    const std::string space_keys = repeat('i', 30) + " " + repeat('.', 15) + "\033";
    const Flight f = fly("x" + space_keys);
    ASSERT_EQ(f.problem, "");
    ASSERT_EQ(f.frames.size(), space_keys.size());
    EXPECT_FALSE(same_pixels(f.frames[0], f.frames[30]));
    for (size_t n = 31; n < f.frames.size(); n++)
        EXPECT_TRUE(same_pixels(f.frames[n], f.frames[31])) << "frame " << n + 1 << " moved";
    const std::vector<double> path = camera_path(space_keys);
    for (size_t n = 0; n < f.frames.size(); n++)
        EXPECT_EQ(compare_view(f.frames[n], sky, path[n], 1), "") << "frame " << n + 1;

    // Five times faster and five times slower again: the camera stays where
    // it got to.
    const std::string undo_keys = repeat('i', 20) + repeat('k', 20) + repeat('.', 15) + "\033";
    const Flight g = fly("x" + undo_keys);
    ASSERT_EQ(g.problem, "");
    ASSERT_EQ(g.frames.size(), undo_keys.size());
    EXPECT_FALSE(same_pixels(g.frames[0], g.frames[40]));
    for (size_t n = 41; n < g.frames.size(); n++)
        EXPECT_TRUE(same_pixels(g.frames[n], g.frames[40])) << "frame " << n + 1 << " moved";
}

// ---------------------------------------------------------------------------
// The host's own failures.

struct NoDisplay {
    const char* name;
    std::vector<Launch::Variable> environment;
};

void PrintTo(const NoDisplay& n, std::ostream* os) { *os << n.name; }

class NoDisplays : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplays, OneLineOnStandardErrorAndStatus2)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    Launch l = launch_in(scratch, "x\033", "");
    l.environment = GetParam().environment;
    l.environment.push_back({"TALVEX_RECORD", "rec"});
    l.environment.push_back(no_session_bus);
    const Outcome o = run(l, run_limit_ms);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 2);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors.find('\n'), o.errors.size() - 1) << o.errors;
    EXPECT_EQ(o.errors.rfind("talvex: ", 0), 0u) << o.errors;
    // The load report (8 fillers, then each star and 7 fillers: 88 records)
    // was printed before the flight was to begin.
    EXPECT_NE(o.output.find("Nacteno: 2000 z 88 hvezd"), std::string::npos);
    // Nothing flew unseen.
    EXPECT_TRUE(list_directory(scratch.file("rec")).empty());
}

const NoDisplay no_displays[] = {
    {"x11_without_display",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", "", true}, {"WAYLAND_DISPLAY", "", true}}},
    {"no_driver_named_and_no_display",
     {{"SDL_VIDEODRIVER", "", true}, {"DISPLAY", "", true}, {"WAYLAND_DISPLAY", "", true}}},
    {"display_that_is_not_there",
     {{"SDL_VIDEODRIVER", "", true}, {"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", "", true}}},
};

INSTANTIATE_TEST_SUITE_P(Host, NoDisplays, ::testing::ValuesIn(no_displays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, MakesTheDirectoryWithItsParents)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    const Outcome o = run(launch_in(scratch, "x..\033", "offscreen", "deep/er/rec"), run_limit_ms);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(list_directory(scratch.file("deep/er/rec")),
              (std::vector<std::string>{"000001.png", "000002.png", "000003.png"}));
}

TEST(Recording, ThatCannotBeMadeIsToldBeforeAnythingIsLoaded)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    // A directory cannot be made inside a file (this holds for root too).
    const Outcome o = run(launch_in(scratch, "x" + repeat('.', 10) + "\033", "offscreen", "talvex.dat/rec"),
                          run_limit_ms);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.errors, "talvex: TALVEX_RECORD=talvex.dat/rec: talvex.dat is not a directory\n");
}

TEST(Recording, ThatFailsInTheFlightIsReportedOnceAndTheFlightGoesOn)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    Launch l = launch_in(scratch, "x", "offscreen");
    l.keep_input_open = true;  // no end of input: the flight goes on until it is ended here
    Running talvex(l);
    ASSERT_TRUE(talvex.started());
    for (int waited = 0; waited < run_limit_ms && list_directory(scratch.file("rec")).size() < 3; waited += 10)
        pause_ms(10);
    // The directory goes, and a file takes its name: no frame can be written.
    Launch swap;
    swap.program = "sh";
    swap.arguments = {"-c", "rm -rf rec && echo > rec"};
    swap.directory = scratch.path();
    ASSERT_EQ(run(swap, 10000).status, 0);
    pause_ms(300);  // some 15 frames
    EXPECT_FALSE(talvex.ended());
    const Outcome o = talvex.wait(0);
    EXPECT_EQ(o.errors.find('\n'), o.errors.size() - 1) << o.errors;
    EXPECT_EQ(o.errors.rfind("talvex: recording stopped: cannot write rec/", 0), 0u) << o.errors;
}

TEST(FrameTimes, AWriteErrorIsReportedOnceAndTheFlightGoesOn)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    Launch l = launch_in(scratch, "x" + repeat('.', 10) + "\033", "offscreen");
    // A device that takes no byte (this holds for root too).
    for (auto& v : l.environment)
        if (v.name == "TALVEX_FRAME_TIMES")
            v = {"TALVEX_FRAME_TIMES", "/dev/full"};
    const Outcome o = run(l, run_limit_ms);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors.find('\n'), o.errors.size() - 1) << o.errors;
    EXPECT_NE(o.errors.find("/dev/full"), std::string::npos) << o.errors;
    EXPECT_EQ(list_directory(scratch.file("rec")).size(), 11u) << "the flight goes on";
}

TEST(FrameTimes, OneLineAFrame)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    Launch l = launch_in(scratch, "x...\033", "offscreen");
    for (auto& v : l.environment)
        if (v.name == "TALVEX_FRAME_TIMES")
            v = {"TALVEX_FRAME_TIMES", "times"};
    const Outcome o = run(l, run_limit_ms);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors, "");
    const std::string times = read_file(scratch.file("times"));
    EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 4) << times;
    EXPECT_EQ(times.substr(0, 2), "1 ") << times;
}

}  // namespace
