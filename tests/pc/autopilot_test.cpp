// The autopilot: the key wait, what it sees in a frame, and flights of the
// program (its own loader, projection, plotter and camera on the PC double)
// with the autopilot at the controls.
#include "pc/core/autopilot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "double/autopilot_flight.h"
#include "double/pc_double.h"
#include "support/scratch.h"

// The program's own main(), built under another name (as the host builds it).
int talvex_program_main();

namespace {

using autopilot_flight::Position;

TEST(AutopilotKeyWait, PassesTheWaitWithEnterAfterAMoment)
{
    // The clock may stand anywhere when the wait begins.
    pc::Autopilot pilot;
    pc::autopilot_start(pilot, 1);
    const long long began = 123456789;
    struct Step {
        long long after_ms;
        int key;
    };
    const Step steps[] = {
        {0, pc::AutopilotHands::no_key},
        {1000, pc::AutopilotHands::no_key},
        {pc::autopilot_wait_ms - 1, pc::AutopilotHands::no_key},
        {pc::autopilot_wait_ms, 13},
        {pc::autopilot_wait_ms + 10, pc::AutopilotHands::no_key},  // once only
        {100000, pc::AutopilotHands::no_key},
    };
    for (const Step& s : steps)
        EXPECT_EQ(pc::autopilot_key_wait(pilot, began + s.after_ms), s.key) << "after " << s.after_ms << " ms";
}

// A frame with these pixels lit: column, row, colour.
struct Pixel {
    int x, y, colour;
};

std::vector<unsigned char> frame_of(std::initializer_list<Pixel> pixels)
{
    std::vector<unsigned char> frame(pc::frame_bytes, 0);
    for (const Pixel& p : pixels)
        frame[p.x + pc::frame_width * p.y] = (unsigned char)p.colour;
    return frame;
}

TEST(AutopilotLook, CountsOnlyColoursThatShow)
{
    // The VGA palette is black at 0, 16 and 248..255: such pixels are no star.
    struct Case {
        std::vector<unsigned char> frame;
        int stars;
    };
    const Case cases[] = {
        {frame_of({}), 0},
        {frame_of({{100, 50, 16}, {200, 50, 248}, {10, 10, 255}}), 0},
        {frame_of({{100, 50, 15}, {200, 50, 17}, {319, 199, 247}}), 3},
        {frame_of({{0, 0, 1}, {100, 50, 16}}), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::autopilot_look(c.frame.data()).stars, c.stars);
        EXPECT_EQ(pc::frame_shows_no_star(c.frame.data()), c.stars == 0);
    }
}

TEST(AutopilotLook, TellsWhereTheStarsAreAndHowDeep)
{
    // Three stars right of the centre and above it, a deep one far right.
    const auto frame = frame_of({{200, 40, 2}, {210, 60, 2}, {300, 50, 8}, {5, 100, 1}});
    const pc::AutopilotView v = pc::autopilot_look(frame.data());
    EXPECT_EQ(v.stars, 4);
    EXPECT_EQ(v.edge_stars, 1);  // the one 5 px from the left edge
    // Weighted by depth: mostly toward the deep star, to the right and up.
    EXPECT_GT(v.mass_x, 0.15);
    EXPECT_LT(v.mass_x, 0.28);
    EXPECT_GT(v.mass_y, 0.05);
    // Nine in ten of the stars are nearer than the deep one's colour 8 ends.
    EXPECT_EQ(v.far_depth, 9000);

    const auto left_low = frame_of({{20, 180, 3}, {40, 190, 3}});
    const pc::AutopilotView w = pc::autopilot_look(left_low.data());
    EXPECT_LT(w.mass_x, -0.2);
    EXPECT_LT(w.mass_y, -0.1);
    EXPECT_EQ(w.far_depth, 4000);
}

// A flight of the program with the autopilot, frame by frame.
struct Record {
    std::vector<pc::AutopilotHands> hands;
    std::vector<int> stars;  // pixels that show, each frame
    autopilot_flight::Figures figures;
    long waited_ms = 0;
    int speed_mismatches = 0;  // frames where the autopilot's speed was not the program's
    int other_keys = 0;        // keys other than i and k
};

Record fly(const std::string& catalogue, uint32_t seed, long frames, double settle_s)
{
    Record r;
    auto flight = std::make_unique<autopilot_flight::Flight>();
    EXPECT_TRUE(autopilot_flight::start(*flight, catalogue, seed));
    r.waited_ms = flight->waited_ms;
    autopilot_flight::FigureCounter counter(long(settle_s * 50));
    for (long i = 0; i < frames; i++) {
        autopilot_flight::frame(*flight);
        counter.add(*flight);
        const pc::AutopilotHands& h = flight->host.hands;
        r.hands.push_back(h);
        r.stars.push_back(counter.stars());
        // The key it has just typed is read in the next frame: with it, the
        // speed it keeps is the speed the program has then.
        float next = flight->krok;
        if (h.key == 'i')
            next = next + 0.1;
        else if (h.key == 'k')
            next = next - 0.1;
        else if (h.key != pc::AutopilotHands::no_key)
            r.other_keys++;
        r.speed_mismatches += next != flight->host.pilot.speed;
    }
    r.figures = counter.figures();
    return r;
}

// A catalogue in the scratch directory: records in catalogue units.
std::string write_sky(const test_support::Scratch& scratch, const char* name, const std::vector<Position>& p)
{
    scratch.write(name, autopilot_flight::catalogue_text(name, p.data(), int(p.size())));
    return scratch.file(name);
}

// A ball of records, the same on every machine.
std::vector<Position> ball(Position centre, double radius, int records, uint64_t seed)
{
    std::vector<Position> p;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) / 9007199254740992.0 * 2 - 1;
    };
    while (int(p.size()) < records) {
        const double x = next(), y = next(), z = next();
        if (x * x + y * y + z * z <= 1)
            p.push_back({centre.x + radius * x, centre.y + radius * y, centre.z + radius * z});
    }
    return p;
}

int most_counts(const Record& r)
{
    double most = 0;
    for (const auto& h : r.hands)
        most = std::max(most, std::hypot(double(h.dx), double(h.dy)));
    return int(std::ceil(most));
}

TEST(AutopilotFlight, MeetsItsFiguresOnASmallCatalogue)
{
    // 4001 records (500 kept) in a ball of radius 5 the flight starts in.
    test_support::Scratch scratch;
    const std::string sky = write_sky(scratch, "small.dat", ball({4, 0, 0}, 5, 4001, 3));
    const Record r = fly(sky, 7, 3000, 2);  // one minute
    const autopilot_flight::Figures& f = r.figures;
    EXPECT_EQ(r.waited_ms, pc::autopilot_wait_ms);
    EXPECT_GE(f.fewest_stars, 20) << "at frame " << f.fewest_at;
    EXPECT_GE(f.streaming_windows * 100, 80 * f.windows) << f.streaming_windows << " of " << f.windows;
    EXPECT_LE(f.largest_turn, 0.3);
    // It flew, in and back out.
    EXPECT_GT(f.fastest, 2.0f);
    EXPECT_LT(f.slowest, -2.0f);
    EXPECT_EQ(r.other_keys, 0);
    EXPECT_EQ(r.speed_mismatches, 0) << "the speed it remembers setting is the program's";
}

TEST(AutopilotFlight, ReplaysTheSameFlightForASeed)
{
    test_support::Scratch scratch;
    const std::string sky = write_sky(scratch, "small.dat", ball({4, 0, 0}, 5, 4001, 3));
    const Record a = fly(sky, 7, 1500, 2), b = fly(sky, 7, 1500, 2), c = fly(sky, 8, 1500, 2);
    auto same = [](const Record& x, const Record& y) {
        if (x.hands.size() != y.hands.size() || x.stars != y.stars)
            return false;
        for (size_t i = 0; i < x.hands.size(); i++)
            if (x.hands[i].key != y.hands[i].key || x.hands[i].dx != y.hands[i].dx ||
                x.hands[i].dy != y.hands[i].dy)
                return false;
        return true;
    };
    EXPECT_TRUE(same(a, b));
    EXPECT_FALSE(same(a, c));
}

TEST(AutopilotFlight, KeepsStarsInViewOnSkiesUnlikeTheBundledOne)
{
    // Skies the bundled catalogue is not: a small cluster far ahead, a thin
    // disc the flight starts in (seen edge-on), a field wholly behind the
    // start (the first view is empty: it must turn round to find it).
    test_support::Scratch scratch;
    scratch.write("cluster.dat", autopilot_flight::far_cluster_catalogue());
    scratch.write("disc.dat", autopilot_flight::thin_disc_catalogue());
    const std::string behind = write_sky(scratch, "behind.dat", ball({-14, 3, -1}, 4, 16001, 5));
    struct Case {
        std::string sky;
        double settle_s;  // the start, before which the view may be poor
    };
    const Case cases[] = {
        {scratch.file("cluster.dat"), 5},
        {scratch.file("disc.dat"), 5},
        {behind, 20},
    };
    for (const Case& c : cases) {
        const Record r = fly(c.sky, 1, 7500, c.settle_s);  // two and a half minutes
        EXPECT_GE(r.figures.fewest_stars, 20) << c.sky << " at frame " << r.figures.fewest_at;
        EXPECT_GE(r.figures.streaming_windows * 100, 80 * r.figures.windows) << c.sky;
        EXPECT_LE(most_counts(r), pc::autopilot_max_counts) << c.sky;
        EXPECT_EQ(r.other_keys, 0) << c.sky;
        EXPECT_EQ(r.speed_mismatches, 0) << c.sky;
    }
}

// A checksum of the frame, to compare flights frame by frame.
uint64_t frame_sum()
{
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < pc::frame_bytes; i++)
        h = (h ^ pc::vmem[i]) * 1099511628211ull;
    return h;
}

TEST(AutopilotFlight, TheSimulatedFlightIsTheProgramsOwn)
{
    // main() itself, on the double with the host installed, shows the same
    // frames and gets the same answers as the flight the figures come from.
    test_support::Scratch scratch;
    scratch.write("talvex.dat", autopilot_flight::catalogue_text(
                                    "Koule", ball({4, 0, 0}, 5, 4001, 3).data(), 4001));
    constexpr long frames = 400;

    std::vector<uint64_t> program, simulated;
    std::vector<int> program_keys, simulated_keys;
    {
        pc_double::reset();
        autopilot_flight::Host host;
        autopilot_flight::install_host(host, 5);
        const auto act = pc_double::state().on_delay;
        pc_double::state().on_delay = [&] {
            act();
            program.push_back(frame_sum());
            program_keys.push_back(host.hands.key);
            if (host.waits == frames)
                pc_double::state().keys.push_back(27);
        };
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        pc_double::state().keys.push_back(13);  // the autopilot's key at the wait
        const int status = talvex_program_main();
        ASSERT_EQ(chdir(here), 0);
        EXPECT_EQ(status, 1);
        pc_double::state().on_delay = nullptr;
    }
    {
        auto flight = std::make_unique<autopilot_flight::Flight>();
        ASSERT_TRUE(autopilot_flight::start(*flight, scratch.file("talvex.dat"), 5));
        for (long i = 0; i < frames; i++) {
            autopilot_flight::frame(*flight);
            simulated.push_back(frame_sum());
            simulated_keys.push_back(flight->host.hands.key);
        }
    }
    ASSERT_GE(program.size(), size_t(frames));
    program.resize(frames);
    program_keys.resize(frames);
    EXPECT_EQ(program, simulated);
    EXPECT_EQ(program_keys, simulated_keys);
}

}  // namespace
