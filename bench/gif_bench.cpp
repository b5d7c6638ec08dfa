// What recording a flight as an animated GIF costs, frame by frame, beside
// what the flight itself costs: the frames of a flight through the bundled
// catalogue (the program's own loop, at speed 2, on the PC double) are
// made once, then
//   FlightFrame       the program's work for one frame (erase, project,
//                     plot, move): the flight without recording;
//   GifRecordFrame    GifRecording::add for each frame of that flight, into a
//                     file, as TALVEX_RECORD=NAME.gif does: the extra a frame;
//   GiflibRecordFrame the same rectangles packed by giflib's encoder
//                     (EGifPutLine on the 640-wide rows), as the recorder
//                     did before: what giflib alone would cost.
// and the first PrintScreen among many talvexNNNN.png already there:
//   SaveAsNextFree    one picture encoded and named after 5000 taken names;
//   EncodeScreenshot  the encoding alone, which was once done for each name.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bundled_flight.h"
#include "pc/capture/capture_files.h"
#include "pc/capture/encoders/gif.h"
#include "pc/capture/encoders/png.h"

namespace {

constexpr int flight_frames = 600;
using Frame = std::array<unsigned char, pc::frame_bytes>;

const std::vector<Frame>& flight()
{
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> out(flight_frames);
        BundledFlight f;
        for (Frame& frame : out) {
            f.frame();
            std::memcpy(frame.data(), pc::vmem, pc::frame_bytes);
        }
        return out;
    }();
    return frames;
}

std::string scratch_directory()
{
    static const std::string path = [] {
        char name[] = "/tmp/talvex-gif-bench-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    return path;
}

void per_frame(benchmark::State& state)
{
    state.counters["a frame"] =
        benchmark::Counter(double(state.iterations()) * flight_frames, benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
}

void FlightFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();  // the load is not timed
        BundledFlight f;
        state.ResumeTiming();
        for (int n = 0; n < flight_frames; n++)
            f.frame();
        benchmark::ClobberMemory();
    }
    per_frame(state);
}
BENCHMARK(FlightFrame)->Unit(benchmark::kMillisecond);

void GifRecordFrame(benchmark::State& state)
{
    const std::vector<Frame>& frames = flight();
    const std::string path = scratch_directory() + "/flight.gif";
    long long bytes = 0;
    for (auto _ : state) {
        pc::GifRecording gif;
        std::string why;
        int error = 0;
        if (!gif.start(path, pc::Existing::replace, why, error)) {
            state.SkipWithError(why.c_str());
            break;
        }
        for (const Frame& frame : frames)
            if (!gif.add(frame.data(), why))
                state.SkipWithError(why.c_str());
        bytes = gif.bytes();
        gif.finish();
    }
    per_frame(state);
    state.counters["bytes a frame"] = double(bytes) / flight_frames;
    unlink(path.c_str());
}
BENCHMARK(GifRecordFrame)->Unit(benchmark::kMillisecond);

// giflib's encoder given what the recorder gave it before: per frame a
// graphic control block, the image of the changed rectangle (the frame row
// and column of each picture pixel copied out), into memory.
int keep_bytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    static_cast<std::vector<unsigned char>*>(gif->UserData)->insert(
        static_cast<std::vector<unsigned char>*>(gif->UserData)->end(), bytes, bytes + count);
    return count;
}

void GiflibRecordFrame(benchmark::State& state)
{
    const std::vector<Frame>& frames = flight();
    std::vector<unsigned char> out;
    out.reserve(4 << 20);
    size_t bytes = 0;
    unsigned char line[pc::gif_width];
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, keep_bytes, &error);
        GifColorType colours[256] = {};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        EGifSetGifVersion(gif, true);
        EGifPutScreenDesc(gif, pc::gif_width, pc::gif_height, 8, 0, map);
        GifFreeMapObject(map);
        const unsigned char* before = nullptr;
        for (const Frame& frame : frames) {
            int x0 = pc::frame_width, y0 = pc::frame_height, x1 = -1, y1 = -1;
            for (int y = 0; y < pc::frame_height; y++)
                for (int x = 0; x < pc::frame_width; x++)
                    if (!before || before[y * pc::frame_width + x] != frame[size_t(y * pc::frame_width + x)]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            if (x1 < 0)
                x0 = x1 = y0 = y1 = 0;
            const int left = x0 * 2, width = (x1 + 1) * 2 - left;
            const int top = (y0 * pc::gif_height + pc::frame_height - 1) / pc::frame_height;
            const int height = ((y1 + 1) * pc::gif_height + pc::frame_height - 1) / pc::frame_height - top;
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSE_DO_NOT;
            control.DelayTime = 2;
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
            EGifPutImageDesc(gif, left, top, width, height, false, nullptr);
            for (int y = top; y < top + height; y++) {
                const unsigned char* row = frame.data() + pc::gif_frame_row(y) * pc::frame_width;
                for (int x = 0; x < width; x++)
                    line[x] = row[pc::gif_frame_column(left + x)];
                EGifPutLine(gif, line, width);
            }
            before = frame.data();
        }
        EGifCloseFile(gif, &error);
        bytes = out.size();
    }
    per_frame(state);
    state.counters["bytes a frame"] = double(bytes) / flight_frames;
}
BENCHMARK(GiflibRecordFrame)->Unit(benchmark::kMillisecond);

constexpr int taken_names = 5000;

void SaveAsNextFree(benchmark::State& state)
{
    const std::string directory = scratch_directory() + "/shots";
    mkdir(directory.c_str(), 0777);
    for (int n = 1; n <= taken_names; n++)
        if (FILE* f = std::fopen((directory + "/" + pc::capture_name(n, "png")).c_str(), "w"))
            std::fclose(f);
    const Frame& frame = flight().back();
    for (auto _ : state) {
        std::string png, why, path;
        int next = 1;
        if (!pc::encode_frame_png(frame.data(), png, why, pc::PictureSize::screen) ||
            !pc::save_as_next_free(directory, "png", png, next, path, why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
    }
    for (int n = 1; n <= taken_names; n++)
        unlink((directory + "/" + pc::capture_name(n, "png")).c_str());
    rmdir(directory.c_str());
}
BENCHMARK(SaveAsNextFree)->Unit(benchmark::kMillisecond);

void EncodeScreenshot(benchmark::State& state)
{
    const Frame& frame = flight().back();
    for (auto _ : state) {
        std::string png, why;
        pc::encode_frame_png(frame.data(), png, why, pc::PictureSize::screen);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(EncodeScreenshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rmdir(scratch_directory().c_str());
    return 0;
}
