// Recordings on a disk that fills, under names that are symbolic links or
// FIFOs, and under the next free talvexNNNN.gif: read back with giflib.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "flight/process.h"
#include "pc/capture/encoders/gif.h"

namespace {

using flight::Scratch;
using Frame = std::vector<unsigned char>;

// Frames of a flight: stars that move, now and then a frame like the one
// before (stored as one pixel) or one changed in a corner only.
std::vector<Frame> frames(int count)
{
    std::mt19937 random(5);
    std::vector<Frame> out;
    Frame f(pc::frame_bytes, 0);
    for (int n = 0; n < count; n++) {
        if (n % 7 == 3) {
            // the same again
        } else if (n % 7 == 5) {
            f[size_t(190 * 320 + 300 + n % 10)] = (unsigned char)(n + 1);
        } else {
            std::fill(f.begin(), f.end(), 0);
            for (int s = 0; s < 300; s++)
                f[random() % f.size()] = (unsigned char)(1 + random() % 255);
        }
        out.push_back(f);
    }
    return out;
}

// A file as giflib reads it, freed when it goes.
struct Decoded {
    GifFileType* gif = nullptr;
    std::string why;
    explicit Decoded(const std::string& path)
    {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif) {
            why = GifErrorString(error);
        } else if (DGifSlurp(gif) != GIF_OK) {
            why = GifErrorString(gif->Error);
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    ~Decoded()
    {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

// Whether the file holds exactly these frames: each image drawn over the
// ones before gives the frame enlarged as the recording shows it.
::testing::AssertionResult holds(const std::string& path, const std::vector<Frame>& shown)
{
    const Decoded d(path);
    if (!d.gif)
        return ::testing::AssertionFailure() << path << " does not decode: " << d.why;
    if (d.gif->ImageCount != int(shown.size()))
        return ::testing::AssertionFailure() << d.gif->ImageCount << " images, not " << shown.size();
    std::vector<unsigned char> canvas(size_t(pc::gif_width) * pc::gif_height, 0);
    for (int n = 0; n < d.gif->ImageCount; n++) {
        const SavedImage& image = d.gif->SavedImages[n];
        const GifImageDesc& r = image.ImageDesc;
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(d.gif, n, &gcb) != GIF_OK)
            return ::testing::AssertionFailure() << "image " << n + 1 << " has no graphic control";
        for (int y = 0; y < r.Height; y++)
            for (int x = 0; x < r.Width; x++) {
                const int pixel = image.RasterBits[size_t(y) * r.Width + size_t(x)];
                if (pixel != gcb.TransparentColor)  // transparent: left as it was
                    canvas[size_t(r.Top + y) * pc::gif_width + size_t(r.Left + x)] = (unsigned char)pixel;
            }
        for (int y = 0; y < pc::gif_height; y++)
            for (int x = 0; x < pc::gif_width; x++)
                if (canvas[size_t(y) * pc::gif_width + size_t(x)] !=
                    shown[size_t(n)][size_t(pc::gif_frame_row(y)) * pc::frame_width + size_t(pc::gif_frame_column(x))])
                    return ::testing::AssertionFailure() << "image " << n + 1 << " differs at " << x << ", " << y;
    }
    return ::testing::AssertionSuccess();
}

// The files may grow to limit bytes: a write past it fails with EFBIG (the
// signal it would raise is ignored), as on a full disk, and for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    sighandler_t old_handler_;
};

long long size_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The disk fills in the middle of a frame, or just before a frame's
// trailer: the recording stops and says so, and the file holds every frame
// added before, whole, and ends where they end. When not even the first
// frame fits there is nothing to keep, and no file is left.
TEST(GifRecordingOnAFullDisk, KeepsEveryFrameBeforeTheOneThatDidNotFit)
{
    const std::vector<Frame> flight = frames(40);
    // The sizes of the file after each frame, unlimited.
    std::vector<long long> sizes;
    {
        Scratch scratch;
        pc::GifRecording gif;
        std::string why;
        int error = 0;
        ASSERT_TRUE(gif.start(scratch.file("f.gif"), pc::Existing::replace, why, error)) << why;
        sizes.push_back(gif.bytes());
        for (const Frame& f : flight) {
            ASSERT_TRUE(gif.add(f.data(), why)) << why;
            sizes.push_back(gif.bytes());
        }
        gif.finish();
        EXPECT_EQ(size_of(scratch.file("f.gif")), sizes.back());
        ASSERT_TRUE(holds(scratch.file("f.gif"), flight));
    }
    // Limits that end the recording at frame 1, or in the middle of frame 20
    // or exactly after frame 30 (the trailer of frame 30 does not fit).
    const struct {
        long long limit;
        size_t frames_kept;
    } cases[] = {
        {sizes[0] + 10, 0},
        {(sizes[19] + sizes[20]) / 2, 19},
        {sizes[30] - 1, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        Scratch scratch;
        const std::string path = scratch.file("f.gif");
        pc::GifRecording gif;
        std::string why;
        int error = 0;
        size_t added = 0;
        {
            const FileSizeLimit limit(rlim_t(c.limit));
            ASSERT_TRUE(gif.start(path, pc::Existing::replace, why, error)) << why;
            while (added < flight.size() && gif.add(flight[added].data(), why))
                added++;
        }
        EXPECT_EQ(added, c.frames_kept);
        EXPECT_FALSE(gif.recording());
        EXPECT_EQ(why, path + ": File too large");
        if (added == 0) {
            EXPECT_TRUE(scratch.files().empty());
            continue;
        }
        EXPECT_EQ(gif.frames(), int(added));
        EXPECT_TRUE(holds(path, std::vector<Frame>(flight.begin(), flight.begin() + long(added))));
        EXPECT_EQ(size_of(path), sizes[added]);
        EXPECT_EQ(scratch.files(), std::vector<std::string>{"f.gif"});
    }
}

// When not even the header fits, nothing is left: no file under the name,
// no temporary one.
TEST(GifRecordingOnAFullDisk, AStartThatCannotWriteLeavesNothing)
{
    Scratch scratch;
    scratch.write("talvex0001.gif", "taken");
    pc::GifRecording gif;
    std::string why;
    int error = 0;
    int next = 1;
    bool started = true, started_next = true;
    std::string why_next;
    {
        const FileSizeLimit limit(100);
        started = gif.start(scratch.file("f.gif"), pc::Existing::replace, why, error);
        started_next = gif.start_as_next_free(scratch.path(), next, why_next);
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(why, scratch.file("f.gif") + ": File too large");
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(started_next);
    EXPECT_EQ(why_next, scratch.file("talvex0001.gif") + ": File too large");
    EXPECT_EQ(next, 1);
    EXPECT_FALSE(gif.recording());
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"talvex0001.gif"});
}

// A recording named by a symbolic link replaces the link and leaves what it
// points to alone; a FIFO of that name is replaced too, at once, instead of
// waiting for a reader. With Existing::keep neither is touched.
TEST(GifRecordingName, ALinkOrFifoIsReplacedAndWhatItPointsToIsLeftAlone)
{
    const std::vector<Frame> flight = frames(3);
    const struct {
        const char* name;
        bool fifo;
        const char* points_to;  // nullptr: a FIFO
    } cases[] = {{"to_a_file", false, "victim"}, {"dangling", false, "nowhere/victim"}, {"fifo", true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("victim", "someone else's");
        const std::string path = scratch.file("rec.gif");
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        else
            ASSERT_EQ(symlink(scratch.file(c.points_to).c_str(), path.c_str()), 0);
        pc::GifRecording gif;
        std::string why;
        int error = 0;
        EXPECT_FALSE(gif.start(path, pc::Existing::keep, why, error));
        EXPECT_EQ(error, EEXIST);
        ASSERT_TRUE(gif.start(path, pc::Existing::replace, why, error)) << why;
        for (const Frame& f : flight)
            ASSERT_TRUE(gif.add(f.data(), why)) << why;
        gif.finish();
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(holds(path, flight));
        EXPECT_TRUE(flight::read_file(scratch.file("victim")) == "someone else's") << "it was written through";
        EXPECT_EQ(scratch.files(), (std::vector<std::string>{"rec.gif", "victim"}));
    }
}

// Ctrl+PrintScreen's recording: the first free talvexNNNN.gif, never one
// that is taken (by a file, a directory or a link, even one that points
// nowhere), and the next one after it the next time.
TEST(GifRecordingName, TheNextFreeNameIsTakenAndNothingIsReplaced)
{
    Scratch scratch;
    scratch.write("talvex0001.gif", "taken");
    ASSERT_EQ(symlink("nowhere", scratch.file("talvex0002.gif").c_str()), 0);
    ASSERT_EQ(mkdir(scratch.file("talvex0003.gif").c_str(), 0777), 0);
    const std::vector<Frame> flight = frames(2);
    pc::GifRecording gif;
    std::string why;
    int next = 1;
    ASSERT_TRUE(gif.start_as_next_free(scratch.path(), next, why)) << why;
    EXPECT_EQ(gif.path(), scratch.file("talvex0004.gif"));
    EXPECT_EQ(next, 5);
    for (const Frame& f : flight)
        ASSERT_TRUE(gif.add(f.data(), why)) << why;
    gif.finish();
    EXPECT_TRUE(holds(scratch.file("talvex0004.gif"), flight));
    EXPECT_EQ(flight::read_file(scratch.file("talvex0001.gif")), "taken");
    char link[16] = {};
    EXPECT_EQ(readlink(scratch.file("talvex0002.gif").c_str(), link, sizeof link - 1), 7);
    EXPECT_STREQ(link, "nowhere");

    // Ended before its first frame: nothing is kept, and the number is
    // passed by.
    ASSERT_TRUE(gif.start_as_next_free(scratch.path(), next, why)) << why;
    EXPECT_EQ(gif.path(), scratch.file("talvex0005.gif"));
    gif.finish();
    EXPECT_EQ(gif.frames(), 0);
    EXPECT_EQ(next, 6);

    next = 9999;
    scratch.write("talvex9999.gif", "taken");
    EXPECT_FALSE(gif.start_as_next_free(scratch.path(), next, why));
    EXPECT_EQ(why, "talvex0001.gif to talvex9999.gif are all taken");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"talvex0001.gif", "talvex0002.gif", "talvex0003.gif",
                                                         "talvex0004.gif", "talvex9999.gif"}));
}

}  // namespace
