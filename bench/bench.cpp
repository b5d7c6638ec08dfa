// How fast the loader reads a full catalogue (beside a plain fscanf loop over
// the same file), how fast the projection runs, and one frame's work.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "3D.h"
#include "double/pc_double.h"
#include "viewer.h"

namespace {

constexpr int records = 32767;

// A catalogue like the bundled one: a title, a comment, 32767 records of
// coordinates in parsecs with three decimals and a magnitude.
const std::string& catalogue()
{
    static const std::string name = [] {
        char path[] = "/tmp/talvex-bench-XXXXXX";
        const int fd = mkstemp(path);
        close(fd);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-900, 900);
        std::uniform_int_distribution<int> magnitude(-150, 1200);
        std::ofstream out(path, std::ios::binary);
        out << "#Benchmark catalogue\r\n# x y z [pc], h = V magnitude x 100\r\n";
        char line[96];
        for (int i = 0; i < records; i++) {
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f %d\r\n", coordinate(random), coordinate(random),
                          coordinate(random), magnitude(random));
            out << line;
        }
        return std::string(path);
    }();
    return name;
}

void Nacti(benchmark::State& state)
{
    static bod stars[2000];
    const std::string& name = catalogue();
    for (auto _ : state) {
        pc_double::reset();
        const int16_t n = nacti(stars, (const unsigned char*)name.c_str(), 2000, 8);
        benchmark::DoNotOptimize(n);
        if (n != records)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(double(records) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Nacti)->Unit(benchmark::kMillisecond);

// The same file read by the C library's formatted input, record by record.
void FscanfLoop(benchmark::State& state)
{
    const std::string& name = catalogue();
    for (auto _ : state) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        int c;
        while ((c = std::getc(f)) == '#')
            while ((c = std::getc(f)) != '\n' && c != EOF) {
            }
        std::ungetc(c, f);
        while ((c = std::getc(f)) == '#')
            while ((c = std::getc(f)) != '\n' && c != EOF) {
            }
        std::ungetc(c, f);
        float x, y, z;
        short h;
        int n = 0;
        while (std::fscanf(f, "%f%f%f%hd", &x, &y, &z, &h) == 4)
            n++;
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        if (n != records)
            state.SkipWithError("wrong record count");
    }
    state.counters["records/s"] = benchmark::Counter(double(records) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(FscanfLoop)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
