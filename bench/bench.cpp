// How fast the loader reads a full catalogue, beside its anchors in the same
// run: a plain fscanf loop over the same file, the floor (reading the file in
// 64 KiB blocks and finding its line ends with memchr, no number read) and
// the loader as it was before its input was made faster. Then how fast the
// projection runs, and one frame's work. Before any benchmark the loader is
// checked against the old one (same_loads.h); --check runs that alone, and
// --load loads one catalogue once (see load_once).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

#include "program/3D.h"
#include "catalogues.h"
#include "double/pc_double.h"
#include "reference/old_loader.h"
#include "same_loads.h"
#include "program/viewer.h"

namespace {

using bench::Catalogue;

// The program's call: 2000 entries, every eighth record.
template <int16_t (*loader)(bod*, const unsigned char*, int16_t, int16_t)>
void Load(benchmark::State& state, const Catalogue& (*catalogue)())
{
    static bod stars[2000];
    const Catalogue& c = catalogue();
    for (auto _ : state) {
        pc_double::reset();
        const int16_t n = loader(stars, (const unsigned char*)c.path.c_str(), 2000, 8);
        benchmark::DoNotOptimize(n);
        if (n != c.records)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(double(c.records) * state.iterations(), benchmark::Counter::kIsRate);
}

void LoaderNacti(benchmark::State& state, const Catalogue& (*catalogue)()) { Load<nacti>(state, catalogue); }
void LoaderBefore(benchmark::State& state, const Catalogue& (*catalogue)()) { Load<old_loader::nacti>(state, catalogue); }

// The same file read by the C library's formatted input, record by record.
void LoaderFscanf(benchmark::State& state, const Catalogue& (*catalogue)())
{
    const Catalogue& c = catalogue();
    for (auto _ : state) {
        std::FILE* f = std::fopen(c.path.c_str(), "rb");
        int ch;
        while ((ch = std::getc(f)) == '#')
            while ((ch = std::getc(f)) != '\n' && ch != EOF) {
            }
        std::ungetc(ch, f);
        float x, y, z;
        short h;
        int n = 0;
        while (std::fscanf(f, "%f%f%f%hd", &x, &y, &z, &h) == 4)
            n++;
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        if (n != c.records)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(double(c.records) * state.iterations(), benchmark::Counter::kIsRate);
}

// What no loader can go below: the file read in 64 KiB blocks and every
// line end found, nothing more.
void LoaderFloor(benchmark::State& state, const Catalogue& (*catalogue)())
{
    static char block[1 << 16];
    const Catalogue& c = catalogue();
    for (auto _ : state) {
        const int fd = open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        long lines = 0;
        ssize_t n;
        while ((n = read(fd, block, sizeof block)) > 0) {
            const char* const end = block + n;
            for (const char* p = block; (p = (const char*)std::memchr(p, '\n', size_t(end - p))) != nullptr; p++)
                lines++;
        }
        close(fd);
        benchmark::DoNotOptimize(lines);
        if (lines < c.records)
            state.SkipWithError("too few lines");
    }
    state.counters["records/s"] = benchmark::Counter(double(c.records) * state.iterations(), benchmark::Counter::kIsRate);
}

#define LOADER_BENCHMARKS(catalogue)                                                   \
    BENCHMARK_CAPTURE(LoaderNacti, catalogue, bench::catalogue)->Unit(benchmark::kMicrosecond);  \
    BENCHMARK_CAPTURE(LoaderBefore, catalogue, bench::catalogue)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(LoaderFscanf, catalogue, bench::catalogue)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(LoaderFloor, catalogue, bench::catalogue)->Unit(benchmark::kMicrosecond)

LOADER_BENCHMARKS(bundled);
LOADER_BENCHMARKS(random_records);

// 2000 points in a cube around the start position.
const bod* field()
{
    static bod stars[2000];
    static bool made = false;
    if (!made) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-300000, 300000);
        for (bod& s : stars)
            s = {coordinate(random), coordinate(random), coordinate(random)};
        made = true;
    }
    return stars;
}

void Prumet(benchmark::State& state)
{
    const float d = float(state.range(0));
    static obod O[2000];
    fly kamera;
    kamera.set(0.3f, 0.1f, -500, 0, 0);
    for (auto _ : state) {
        prumet(field(), O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(2000 * state.iterations());
}
BENCHMARK(Prumet)->Arg(500)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame of the flight: erase the old points, project, plot, move.
void Frame(benchmark::State& state)
{
    static obod O[2000];
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    pc_double::reset();
    prumet(field(), O, kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
    for (auto _ : state) {
        kresli(O, 0, 2000);
        prumet(field(), O, kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
        kresli(O, 2000);
        kamera.rotate(0.001f);
        kamera.step(100);
        kamera.aktual();
        benchmark::ClobberMemory();
    }
    // Frames per second of work alone; 50 would fill the whole 20 ms frame.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

// --load CATALOGUE [before]: one load of the bundled, random or mixed
// catalogue by the loader (or the loader before), nothing else: for
// counting instructions with valgrind or sampling with perf.
int load_once(const char* which, bool before)
{
    const Catalogue* c = std::strcmp(which, "bundled") == 0   ? &bench::bundled()
                         : std::strcmp(which, "random") == 0  ? &bench::random_records()
                         : std::strcmp(which, "mixed") == 0   ? &bench::mixed_forms()
                                                              : nullptr;
    if (!c) {
        std::cerr << "--load bundled|random|mixed [before]\n";
        return 2;
    }
    static bod stars[2000];
    pc_double::reset();
    const int16_t n = (before ? old_loader::nacti : nacti)(stars, (const unsigned char*)c->path.c_str(), 2000, 8);
    std::cout << n << " records\n";
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--load") == 0)
        return load_once(argv[2], argc >= 4 && std::strcmp(argv[3], "before") == 0);
    const bool check_only = argc == 2 && std::strcmp(argv[1], "--check") == 0;
    std::ostream& report = check_only ? std::cout : std::cerr;
    report << "The loader against the loader before (tables, results, console):\n";
    const bool same = bench::same_loads(report);
    if (!same) {
        report << "The loader does not load as it did before.\n";
        return 1;
    }
    if (check_only)
        return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
