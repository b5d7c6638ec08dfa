// The autopilot's figures: ten minutes of flight (30000 frames) on the
// bundled catalogue and on two skies unlike it, flown in-process by the
// program's own loader, projection, plotter and camera on the PC double, as
// main() flies them, with the autopilot at the controls.
//
//   autopilot_figures [--frames N] [--seed S] [--raw SKY FILE] [--trace SKY K] CATALOGUE
//   autopilot_figures ... [--digests SKY FILE] CATALOGUE
//   autopilot_figures --skies DIR
//
// CATALOGUE is the bundled one (data/talvex.dat), or any other to fly in
// its place. Skies are numbered 0 (the catalogue), 1 (the far cluster) and
// 2 (the thin disc). --raw writes that sky's frames to FILE, 64000 bytes
// each, for scripts/lib/autopilot_figures.py to measure from the pixels alone;
// --trace prints a line every K frames of that sky, to look into a flight.
// --digests writes that sky's frames' CRC-32 (zlib's), one a line in hex,
// to compare a flight of the real program with this one frame for frame.
// --skies writes the two other skies as DIR/cluster/talvex.dat and
// DIR/disc/talvex.dat, for the real program to fly (scripts/measure autopilot).
// The status is 0 when every goal is met.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "double/autopilot_flight.h"
#include "double/pc_double.h"

namespace {

struct Sky {
    const char* name;
    std::string path;
    double settle_s;  // the start, left out of the fewest stars
    int fewest_goal;
};

struct Options {
    long frames = 30000;
    uint32_t seed = 1;
    int raw_sky = -1;
    const char* raw = nullptr;
    int trace_sky = -1;
    long trace_every = 0;
    int digest_sky = -1;
    const char* digests = nullptr;
};

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
uint32_t crc32_of(const unsigned char* bytes, size_t n)
{
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void trace(const autopilot_flight::Flight& flight)
{
    const pc::AutopilotView v = pc::autopilot_look(pc::vmem);
    const fly& k = flight.kamera;
    std::printf("  %6ld  stars %4d  course %d  speed %6.1f  at %7.0f %7.0f %7.0f  alfa %6.2f beta %5.2f"
                "  far %6.0f  mass %6.3f %6.3f\n",
                flight.frames, v.stars, int(flight.host.pilot.course), flight.krok, k.x, k.y, k.z, k.alfa, k.beta,
                v.far_depth, v.mass_x, v.mass_y);
}

bool fly_sky(const Sky& sky, int number, const Options& options)
{
    auto flight = std::make_unique<autopilot_flight::Flight>();
    if (!autopilot_flight::start(*flight, sky.path, options.seed)) {
        std::fprintf(stderr, "autopilot_figures: %s: nothing loaded\n", sky.path.c_str());
        return false;
    }
    std::FILE* raw = nullptr;
    if (number == options.raw_sky && !(raw = std::fopen(options.raw, "wb"))) {
        std::perror(options.raw);
        return false;
    }
    std::FILE* digests = nullptr;
    if (number == options.digest_sky && !(digests = std::fopen(options.digests, "w"))) {
        std::perror(options.digests);
        return false;
    }
    std::printf("\n%s (%s)\n", sky.name, sky.path.c_str());
    auto counter = std::make_unique<autopilot_flight::FigureCounter>(long(sky.settle_s * 50));
    for (long i = 0; i < options.frames; i++) {
        autopilot_flight::frame(*flight);
        counter->add(*flight);
        if (raw)
            std::fwrite(pc::vmem, 1, pc::frame_bytes, raw);
        if (digests)
            std::fprintf(digests, "%08x\n", unsigned(crc32_of(pc::vmem, pc::frame_bytes)));
        if (number == options.trace_sky && options.trace_every > 0 && flight->frames % options.trace_every == 0)
            trace(*flight);
    }
    if (raw && std::fclose(raw) != 0) {
        std::perror(options.raw);
        return false;
    }
    if (digests && std::fclose(digests) != 0) {
        std::perror(options.digests);
        return false;
    }

    const autopilot_flight::Figures& f = counter->figures();
    const double share = f.windows ? 100.0 * f.streaming_windows / f.windows : 0;
    std::printf("  fewest stars after %g s  %d (goal >= %d), at %.1f s; mean %.0f\n", sky.settle_s,
                f.fewest_stars, sky.fewest_goal, f.fewest_at / 50.0, f.mean_stars);
    std::printf("  2-s windows with a third of the star-frames moving >= 0.5 px: %ld of %ld, %.1f %% "
                "(goal >= 80 %%); the poorest window %.0f %%\n",
                f.streaming_windows, f.windows, share, 100 * f.poorest_window);
    std::printf("  largest turn  %.3f rad/s (goal <= 0.5)\n", f.largest_turn);
    std::printf("  speed  %.1f .. %.1f world units a frame; flying backward %.0f %% of the time\n", f.slowest,
                f.fastest, 100.0 * f.backward_frames / f.frames);
    return f.fewest_stars >= sky.fewest_goal && share >= 80 && f.largest_turn <= 0.5;
}

bool write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

int usage()
{
    std::fprintf(stderr, "usage: autopilot_figures [--frames N] [--seed S] [--raw SKY FILE] [--trace SKY K] CATALOGUE\n"
                         "       autopilot_figures --skies DIR\n");
    return 2;
}

// The two skies unlike the bundled one, each in a directory of its own.
int write_skies(const std::string& dir)
{
    const std::pair<const char*, std::string> skies[] = {{"cluster", autopilot_flight::far_cluster_catalogue()},
                                                         {"disc", autopilot_flight::thin_disc_catalogue()}};
    for (const auto& [name, text] : skies) {
        const std::string sky = dir + "/" + name;
        if ((mkdir(sky.c_str(), 0755) != 0 && errno != EEXIST) || !write_file(sky + "/talvex.dat", text)) {
            std::fprintf(stderr, "autopilot_figures: cannot write %s/talvex.dat\n", sky.c_str());
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    const char* catalogue = nullptr;
    for (int i = 1; i < argc; i++) {
        const bool one = i + 1 < argc, two = i + 2 < argc;
        if (!std::strcmp(argv[i], "--skies") && one && argc == 3)
            return write_skies(argv[2]);
        if (!std::strcmp(argv[i], "--frames") && one)
            options.frames = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && one)
            options.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--raw") && two) {
            options.raw_sky = std::atoi(argv[++i]);
            options.raw = argv[++i];
        } else if (!std::strcmp(argv[i], "--digests") && two) {
            options.digest_sky = std::atoi(argv[++i]);
            options.digests = argv[++i];
        } else if (!std::strcmp(argv[i], "--trace") && two) {
            options.trace_sky = std::atoi(argv[++i]);
            options.trace_every = std::atol(argv[++i]);
        } else if (argv[i][0] != '-' && !catalogue)
            catalogue = argv[i];
        else
            return usage();
    }
    if (!catalogue || options.frames <= 0)
        return usage();

    char dir[] = "/tmp/talvex-autopilot-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string cluster = std::string(dir) + "/cluster.dat";
    const std::string disc = std::string(dir) + "/disc.dat";
    const bool written = write_file(cluster, autopilot_flight::far_cluster_catalogue()) &&
                         write_file(disc, autopilot_flight::thin_disc_catalogue());
    bool met = written;
    if (written) {
        std::printf("The autopilot, seed %u: %ld frames (%.0f s at 50 frames a second)\n", options.seed,
                    options.frames, options.frames / 50.0);
        const Sky skies[] = {
            {"the catalogue", catalogue, 2, 40},
            {"a small cluster far ahead, off the view's centre", cluster, 5, 20},
            {"a thin disc, edge-on at the start", disc, 5, 20},
        };
        for (int n = 0; n < 3; n++)
            met = fly_sky(skies[n], n, options) && met;
        std::printf(met ? "\nevery goal met\n" : "\na goal is not met\n");
    } else {
        std::fprintf(stderr, "autopilot_figures: cannot write the skies in %s\n", dir);
    }
    std::remove(cluster.c_str());
    std::remove(disc.c_str());
    rmdir(dir);
    return written ? (met ? 0 : 1) : 2;
}
