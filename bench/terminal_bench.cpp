// What the terminal display's own work costs a frame, warm: the frames of a
// flight through the bundled catalogue drawn as Braille cells (only the cell
// rows over frame rows that changed) and turned into the text that brings a
// 170 x 60 terminal up to date, as TerminalDisplay::present does.
//
//   TerminalFrame/0   flying straight at speed 2;
//   TerminalFrame/1   the same, turning 6 mickeys a frame (about a terminal
//                     column every 20 ms, as the mouse sweeping), so every
//                     star moves;
//   PictureFrame/W/T  the same frames as a picture of the terminal's own
//                     pixels in a pane of 1280 x 800 (160 x 50 cells of 8 x
//                     16): W 0 sixel, 1 kitty graphics; T 0 straight, 1
//                     turning ("edits a frame": kitty's graphics commands);
//   FlightFrame/0, /1 the program's own work for the same frames, the anchor.
//
// "a frame" is the time a frame; "bytes a frame" what the terminal is sent.
// The Braille cells are drawn from the frame just made, as the machine hands
// it over right after the program made it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bundled_flight.h"
#include "pc/core/palette.h"
#include "pc/terminal/braille/braille.h"
#include "pc/terminal/braille/cell_screen.h"
#include "pc/terminal/pixels/kitty_graphics.h"
#include "pc/terminal/pixels/sixel.h"

namespace {

constexpr int flight_frames = 600;

long long now_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

void per_frame(benchmark::State& state)
{
    state.counters["a frame"] = benchmark::Counter(double(state.iterations()) * flight_frames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each frame is made by the program's own loop, then shown; only the
// showing is timed (the frame is where the PC keeps it, just written, as it
// is when the machine presents it).
void TerminalFrame(benchmark::State& state)
{
    const pc::PictureLayout layout = pc::fit_picture(170, 60, 16, 32);
    long long bytes = 0;
    std::string out;
    out.reserve(1 << 16);
    std::vector<unsigned char> last(pc::frame_bytes);
    bool row_changed[pc::frame_height];
    for (auto _ : state) {
        BundledFlight flight(state.range(0) != 0);
        pc::BrailleCanvas canvas(pc::vga_palette8());
        pc::CellScreen screen(pc::ColourDepth::xterm256, pc::vga_palette8());
        screen.set_layout(170, 60, layout);
        std::fill(last.begin(), last.end(), 0);
        bytes = 0;
        long long ns = 0;
        for (int n = 0; n < flight_frames; n++) {
            flight.frame();
            for (int y = 0; y < pc::frame_height; y++)
                row_changed[y] = n == 0 || std::memcmp(pc::vmem + y * pc::frame_width,
                                                       last.data() + y * pc::frame_width, pc::frame_width) != 0;
            std::memcpy(last.data(), pc::vmem, pc::frame_bytes);
            const long long start = now_ns();
            const pc::CellRows rows = canvas.draw(pc::vmem, row_changed, layout.width, layout.height);
            out.clear();
            screen.update(canvas.cells(), out, rows);
            ns += now_ns() - start;
            bytes += (long long)out.size();
        }
        benchmark::DoNotOptimize(out.data());
        state.SetIterationTime(double(ns) / 1e9);
    }
    per_frame(state);
    state.counters["bytes a frame"] = double(bytes) / flight_frames;
}
BENCHMARK(TerminalFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The picture protocols: the frame rows that changed, as the terminal
// display hands them over.
template <class Picture>
long long picture_flight(bool turning, long long& bytes, long long& commands)
{
    BundledFlight flight(turning);
    Picture picture(pc::vga_palette8());
    picture.set_pane(pc::PixelPane{160, 50, 8, 16});
    std::string out;
    out.reserve(1 << 16);
    std::vector<unsigned char> last(pc::frame_bytes);
    long long ns = 0;
    bytes = commands = 0;
    for (int n = 0; n < flight_frames; n++) {
        flight.frame();
        const pc::FrameRows changed = pc::changed_rows(last.data(), pc::vmem);
        std::memcpy(last.data(), pc::vmem, pc::frame_bytes);
        out.clear();
        const long long start = now_ns();
        picture.update(pc::vmem, changed, out);
        ns += now_ns() - start;
        if (n == 0)
            continue;
        bytes += (long long)out.size();
        for (size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1))
            commands++;
    }
    benchmark::DoNotOptimize(out.data());
    return ns;
}

void PictureFrame(benchmark::State& state)
{
    const bool kitty = state.range(0) != 0, turning = state.range(1) != 0;
    long long bytes = 0, commands = 0;
    for (auto _ : state) {
        const long long ns = kitty ? picture_flight<pc::KittyPicture>(turning, bytes, commands)
                                   : picture_flight<pc::SixelPicture>(turning, bytes, commands);
        state.SetIterationTime(double(ns) / 1e9);
    }
    per_frame(state);
    state.counters["bytes a frame"] = double(bytes) / (flight_frames - 1);
    if (kitty)
        state.counters["edits a frame"] = double(commands) / (flight_frames - 1);
}
BENCHMARK(PictureFrame)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

void FlightFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();  // the load is not timed
        BundledFlight f(state.range(0) != 0);
        state.ResumeTiming();
        for (int n = 0; n < flight_frames; n++)
            f.frame();
        benchmark::ClobberMemory();
    }
    per_frame(state);
}
BENCHMARK(FlightFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
