// Flights recorded as animated GIFs (TALVEX_RECORD=NAME.gif), read back with
// giflib's decoder and compared with the PNG frames of the same flight.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/sky.h"
#include "pc/core/palette.h"

using namespace flight;

namespace {

constexpr int run_limit_ms = 60000;
constexpr int gif_w = 640, gif_h = 480;

// A field of near stars in many colours, so that flying moves them by whole
// pixels and the changed part differs from frame to frame.
std::vector<Star> field()
{
    std::vector<Star> stars;
    for (int i = 0; i < 40; i++) {
        const double depth = 1.5 + i * 0.37;
        stars.push_back(Star{depth, ((i * 7) % 11 - 5) * 0.06 * depth, ((i * 5) % 9 - 4) * 0.05 * depth});
    }
    return stars;
}

Launch launch_in(const Scratch& scratch, const std::string& keys, const std::string& record)
{
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.path();
    l.keys = keys;
    l.environment = {
        {"SDL_VIDEODRIVER", "offscreen"},
        {"TALVEX_RECORD", record},
        {"DISPLAY", "", true},
        {"WAYLAND_DISPLAY", "", true},
        {"TALVEX_FRAME_TIMES", "", true},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus"},
    };
    return l;
}

// The decoded file, freed when it goes.
struct Gif {
    GifFileType* file = nullptr;
    int error = 0;
    explicit Gif(const std::string& path)
    {
        file = DGifOpenFileName(path.c_str(), &error);
        if (file && DGifSlurp(file) != GIF_OK) {
            error = file->Error;
            DGifCloseFile(file, nullptr);
            file = nullptr;
        }
    }
    ~Gif()
    {
        if (file)
            DGifCloseFile(file, nullptr);
    }
    std::string why() const { return GifErrorString(error) ? GifErrorString(error) : "?"; }
};

// The application extension that makes viewers loop: NETSCAPE2.0 with a
// loop count of 0 (for ever).
bool loops_for_ever(const SavedImage& first)
{
    for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
            return next.Function == CONTINUE_EXT_FUNC_CODE && next.ByteCount == 3 && next.Bytes[0] == 1 &&
                   next.Bytes[1] == 0 && next.Bytes[2] == 0;
    }
    return false;
}

// The PNG frame as the GIF shows it: each frame pixel 2 picture pixels wide
// and, down, frame row r on the picture rows y with floor(y * 5 / 12) = r.
std::vector<uint8_t> enlarged(const Picture& frame)
{
    std::vector<uint8_t> out(size_t(gif_w) * gif_h);
    for (int y = 0; y < gif_h; y++)
        for (int x = 0; x < gif_w; x++)
            out[size_t(y) * gif_w + x] = uint8_t(frame.at(x / 2, y * 5 / 12));
    return out;
}

// Draws image n over the canvas as a viewer does: its transparent pixels
// leave what is below.
void draw_over(GifFileType* g, int n, std::vector<uint8_t>& canvas)
{
    GraphicsControlBlock gcb;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, n, &gcb);
    const SavedImage& image = g->SavedImages[n];
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; y++)
        for (int x = 0; x < d.Width; x++) {
            const int pixel = image.RasterBits[size_t(y) * d.Width + x];
            if (pixel != gcb.TransparentColor)
                canvas[size_t(d.Top + y) * gif_w + d.Left + x] = uint8_t(pixel);
        }
}

struct Box {
    int left, top, width, height;
};

// The smallest box around the pixels that differ; width 0 when none do.
Box changed_box(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int x0 = gif_w, y0 = gif_h, x1 = -1, y1 = -1;
    for (int y = 0; y < gif_h; y++)
        for (int x = 0; x < gif_w; x++)
            if (a[size_t(y) * gif_w + x] != b[size_t(y) * gif_w + x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? Box{0, 0, 0, 0} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(GifRecording, HoldsEveryFrameOfTheFlightAsThePngFramesShowIt)
{
    // Past the wait, faster for 30 frames, then on at that speed, Esc.
    const std::string keys = "x" + std::string(30, 'i') + std::string(40, '.') + "\033";
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    const Outcome pngs = run(launch_in(scratch, keys, "rec"), run_limit_ms);
    ASSERT_EQ(pngs.status, 1) << pngs.errors;
    const Outcome gif_run = run(launch_in(scratch, keys, "flight.gif"), run_limit_ms);
    ASSERT_EQ(gif_run.status, 1) << gif_run.errors;
    EXPECT_EQ(gif_run.errors, "");
    // The standard output is the program's, whatever is recorded.
    EXPECT_EQ(gif_run.output, pngs.output);

    std::vector<Picture> frames;
    for (const std::string& name : list_directory(scratch.file("rec"))) {
        Picture p;
        std::string why;
        ASSERT_TRUE(read_picture(scratch.file("rec/" + name), p, why)) << why;
        frames.push_back(std::move(p));
    }
    ASSERT_EQ(frames.size(), keys.size() - 1);

    const Gif gif(scratch.file("flight.gif"));
    ASSERT_NE(gif.file, nullptr) << gif.why();
    GifFileType* g = gif.file;
    EXPECT_EQ(g->SWidth, gif_w);
    EXPECT_EQ(g->SHeight, gif_h);
    EXPECT_EQ(g->SBackGroundColor, 0);
    ASSERT_NE(g->SColorMap, nullptr);
    ASSERT_EQ(g->SColorMap->ColorCount, 256);
    const pc::Rgb* vga = pc::vga_palette8();
    for (int i = 0; i < 256; i++) {
        const GifColorType& c = g->SColorMap->Colors[i];
        ASSERT_TRUE(c.Red == vga[i].r && c.Green == vga[i].g && c.Blue == vga[i].b) << "colour " << i;
    }
    ASSERT_EQ(size_t(g->ImageCount), frames.size());
    EXPECT_TRUE(loops_for_ever(g->SavedImages[0]));

    // Each stored image drawn over the one before (nothing is disposed of)
    // gives the frame shown; each holds just the part that changed.
    std::vector<uint8_t> canvas(size_t(gif_w) * gif_h, 0);
    std::vector<uint8_t> before;
    int partial = 0, transparent = 0;
    for (int n = 0; n < g->ImageCount; n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(g, n, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 2);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        // The first image whole; later ones leave what did not change
        // (their transparent pixels) as it was.
        if (n == 0) {
            EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        }
        transparent += gcb.TransparentColor != NO_TRANSPARENT_COLOR;
        const SavedImage& image = g->SavedImages[n];
        const GifImageDesc& d = image.ImageDesc;
        EXPECT_EQ(d.ColorMap, nullptr);
        EXPECT_FALSE(d.Interlace);
        ASSERT_GE(d.Left, 0);
        ASSERT_GE(d.Top, 0);
        ASSERT_LE(d.Left + d.Width, gif_w);
        ASSERT_LE(d.Top + d.Height, gif_h);
        draw_over(g, n, canvas);
        const std::vector<uint8_t> expected = enlarged(frames[size_t(n)]);
        ASSERT_TRUE(canvas == expected) << "the picture differs from the PNG frame";
        if (n == 0) {
            EXPECT_EQ(d.Width * d.Height, gif_w * gif_h);
        } else {
            const Box box = changed_box(before, expected);
            if (box.width == 0) {
                EXPECT_EQ(d.Width * d.Height, 1);  // nothing changed: one pixel keeps the time
            } else {
                EXPECT_EQ(d.Left, box.left);
                EXPECT_EQ(d.Top, box.top);
                EXPECT_EQ(d.Width, box.width);
                EXPECT_EQ(d.Height, box.height);
                partial += d.Width * d.Height < gif_w * gif_h / 2;
            }
        }
        before = expected;
    }
    // The flight really changed the picture, in parts smaller than the whole,
    // and the changes were stored as such.
    EXPECT_GT(partial, 10);
    EXPECT_GT(transparent, 10);
}

TEST(GifRecording, MissingDirectoriesAreMadeAndAnImpossibleNameIsToldAtTheStart)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    const Outcome made = run(launch_in(scratch, "xii\033", "sub/dir/flight.gif"), run_limit_ms);
    EXPECT_EQ(made.status, 1) << made.errors;
    EXPECT_EQ(made.errors, "");
    const Gif gif(scratch.file("sub/dir/flight.gif"));
    ASSERT_NE(gif.file, nullptr) << gif.why();
    EXPECT_EQ(gif.file->ImageCount, 3);

    // Under a file no directory can be made: refused before anything runs.
    const Outcome refused = run(launch_in(scratch, "xii\033", "talvex.dat/flight.gif"), run_limit_ms);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors.rfind("talvex: TALVEX_RECORD=talvex.dat/flight.gif: ", 0), 0u) << refused.errors;
}

// A disk that fills during the flight (here a limit on the file size, the
// same for root and for anyone, with its signal ignored as the program's
// parent passes it on): the recording stops with one line, the flight goes
// on, and the file is a GIF that opens, cut short. (That it holds exactly
// the frames before the one that did not fit, whole, with the trailer after
// them, GifRecordingOnAFullDisk shows on the recording itself.)
TEST(GifRecording, AFullDiskEndsTheRecordingAndTheFlightGoesOn)
{
    const std::string keys = "x" + std::string(30, 'i') + std::string(40, '.') + "\033";
    const size_t frames = keys.size() - 1;
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    ASSERT_EQ(run(launch_in(scratch, keys, "whole.gif"), run_limit_ms).status, 1);
    struct stat whole {};
    ASSERT_EQ(stat(scratch.file("whole.gif").c_str(), &whole), 0);

    const long long limit = whole.st_size / 2;
    Launch l = launch_in(scratch, keys, "flight.gif");
    l.arguments = {"--fsize=" + std::to_string(limit), l.program};
    l.program = "prlimit";
    const sighandler_t before = signal(SIGXFSZ, SIG_IGN);
    const Outcome o = run(l, run_limit_ms);
    signal(SIGXFSZ, before);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "talvex: recording stopped: flight.gif: File too large\n");
    const Gif gif(scratch.file("flight.gif"));
    ASSERT_NE(gif.file, nullptr) << gif.why();
    EXPECT_GT(gif.file->ImageCount, 5);
    EXPECT_LT(gif.file->ImageCount, int(frames));
    struct stat cut {};
    ASSERT_EQ(stat(scratch.file("flight.gif").c_str(), &cut), 0);
    EXPECT_LE(cut.st_size, limit);
}

// TALVEX_RECORD names a symbolic link to someone's file, or a FIFO: the
// recording takes the name (the link or the FIFO is replaced) and leaves
// the file the link points to alone; a FIFO does not stop the flight
// waiting for a reader.
TEST(GifRecording, ANameThatIsALinkIsReplacedNeverFollowed)
{
    const std::string keys = "xiiii.\033";
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    scratch.write("victim", "someone else's");
    const std::string name = scratch.file("rec.gif");
    ASSERT_EQ(symlink("victim", name.c_str()), 0);
    const Outcome o = run(launch_in(scratch, keys, "rec.gif"), run_limit_ms);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 1) << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_TRUE(read_file(scratch.file("victim")) == "someone else's") << "the file it points to was written";
    struct stat st {};
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const Gif gif(name);
    ASSERT_NE(gif.file, nullptr) << gif.why();
    EXPECT_EQ(gif.file->ImageCount, int(keys.size()) - 1);
}

// A FIFO would hold the flight up until someone read it: refused before
// anything is loaded, and left as it was.
TEST(GifRecording, ANameThatIsAFifoIsRefusedAtTheStart)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    const std::string name = scratch.file("rec.gif");
    ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    const Outcome o = run(launch_in(scratch, "x\033", "rec.gif"), run_limit_ms);
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, 2) << o.errors;
    EXPECT_EQ(o.errors, "talvex: TALVEX_RECORD=rec.gif: rec.gif is a FIFO: name a file\n");
    EXPECT_EQ(o.output, "");
    struct stat st {};
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(GifRecording, AFlightEndedByASignalLeavesAGifThatOpens)
{
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(field()));
    Launch l = launch_in(scratch, "x" + std::string(30, 'i') + std::string(2000, '.'), "flight.gif");
    l.keep_input_open = true;
    Running talvex(l);
    ASSERT_TRUE(talvex.started());
    struct stat st {};
    for (int waited = 0; waited < run_limit_ms; waited += 20) {
        if (stat(scratch.file("flight.gif").c_str(), &st) == 0 && st.st_size > 20000)
            break;
        pause_ms(20);
    }
    ASSERT_GT(st.st_size, 20000);
    kill(talvex.pid(), SIGTERM);
    const Outcome o = talvex.wait(run_limit_ms);
    EXPECT_EQ(o.signal, SIGTERM);
    const Gif gif(scratch.file("flight.gif"));
    ASSERT_NE(gif.file, nullptr) << gif.why();
    EXPECT_GT(gif.file->ImageCount, 10);
}

}  // namespace
