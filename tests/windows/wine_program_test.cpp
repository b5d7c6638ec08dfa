// talvex.exe under Wine on a virtual X server, beside the Linux program:
// the same console bytes and statuses for every kind of catalogue, the same
// recorded frames byte for byte, the frame in the window at its 4:3 shape
// in the VGA colours, and raw mouse counts that turn the view by 0.001 rad
// each.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "flight/program_view.h"
#include "flight/sky.h"
#include "flight/xvfb.h"
#include "pc/core/palette.h"
#include "windows/wine.h"

using namespace flight;

namespace {

constexpr int limit_ms = 60000;

// The Linux program with the same keys, in SDL's offscreen driver.
Outcome run_linux(const Scratch& scratch, const std::string& directory, const std::string& keys,
                  std::vector<Launch::Variable> more = {})
{
    Launch l;
    l.program = TALVEX_EXECUTABLE;
    l.directory = scratch.file(directory);
    l.keys = keys;
    l.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", "", true}, {"TALVEX_RECORD", "", true},
                     {"TALVEX_FRAME_TIMES", "", true}};
    for (const Launch::Variable& v : more)
        l.environment.push_back(v);
    return run(l, limit_ms);
}

struct Catalogue {
    friend void PrintTo(const Catalogue& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* text;  // nullptr: no talvex.dat at all
    int status;
};

// Each kind of line end, bad lines and comments, and no file: the load
// report (and its line numbers) must be the same bytes.
const Catalogue catalogues[] = {
    {"lf", "#title\n1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n17 18 19 20\n21 22 23 24\n25 26 27 28\n29 30 31 32\n33 34 35 36\n", 1},
    {"crlf", "#title\r\n1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 16\r\n17 18 19 20\r\n21 22 23 24\r\n25 26 27 28\r\n29 30 31 32\r\n33 34 35 36\r\n", 1},
    {"cr_only", "#title\r1 2 3 4\r5 6 7 8\r9 10 11 12\r13 14 15 16\r17 18 19 20\r21 22 23 24\r25 26 27 28\r29 30 31 32\r33 34 35 36\r", 1},
    {"bad_line", "#title\r\n1 2 3 4\r\n5 six 7 8\r\n9 10 11 12\r\n", 1},
    {"comments", "#title\r\n# a comment\r\n1 2 3 4\r\n#another\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 16\r\n17 18 19 20\r\n21 22 23 24\r\n25 26 27 28\r\n29 30 31 32\r\n33 34 35 36\r\n", 1},
    {"no_title", "1 2 3 4\r\n5 6 7 8\r\n", 1},
    {"empty", "", 0},
    {"missing", nullptr, 0},
};

class LoadReport : public ::testing::TestWithParam<Catalogue> {};

TEST_P(LoadReport, IsTheLinuxProgramsByteForByte)
{
    Wine wine;
    ASSERT_TRUE(wine.ready()) << wine.why_not();
    const Catalogue& c = GetParam();
    Scratch scratch;
    for (const char* side : {"linux", "windows"}) {
        mkdir(scratch.file(side).c_str(), 0777);
        if (c.text)
            scratch.write(std::string(side) + "/talvex.dat", c.text);
    }
    // Passes the key wait, flies a frame, ends with Esc.
    const std::string keys = "x\033";
    const Outcome linux = run_linux(scratch, "linux", keys);
    const Outcome windows = wine.run(wine.launch(talvex_exe(), scratch.file("windows"), keys), limit_ms);
    EXPECT_EQ(linux.status, c.status) << linux.errors;
    EXPECT_EQ(windows.status, linux.status) << windows.errors;
    EXPECT_EQ(windows.output, linux.output);
    EXPECT_FALSE(linux.output.empty());
}

INSTANTIATE_TEST_SUITE_P(Catalogues, LoadReport, ::testing::ValuesIn(catalogues),
                         [](const auto& info) { return std::string(info.param.name); });

// Stars ahead, near enough that flying shows, each in a colour of its own.
const std::vector<Star> sky = {
    {2.0, -0.31, 0.1},
    {5.3, 0.8, -0.4},
    {3.0, 0.5, 0.6},
    {40.0, 2.0, 1.5},
};

TEST(WineFlight, FramesOfPipedKeysAreTheLinuxProgramsByteForByte)
{
    Wine wine;
    ASSERT_TRUE(wine.ready()) << wine.why_not();
    Scratch scratch;
    for (const char* side : {"linux", "windows"}) {
        mkdir(scratch.file(side).c_str(), 0777);
        scratch.write(std::string(side) + "/talvex.dat", read_file(TALVEX_BUNDLED_CATALOGUE));
    }
    // Faster and faster, slower, a while, stop, then Esc: one key a frame.
    const std::string keys =
        std::string("x") + std::string(20, 'i') + "k" + std::string(20, '.') + " " + std::string(5, '.') + "\033";
    const Outcome linux = run_linux(scratch, "linux", keys, {{"TALVEX_RECORD", "rec"}});
    Launch l = wine.launch(talvex_exe(), scratch.file("windows"), keys);
    l.environment.push_back({"TALVEX_RECORD", "rec"});
    const Outcome windows = wine.run(l, limit_ms);
    EXPECT_EQ(linux.status, 1) << linux.errors;
    EXPECT_EQ(windows.status, 1) << windows.errors;
    EXPECT_EQ(windows.output, linux.output);
    const std::vector<std::string> a = list_directory(scratch.file("linux/rec"));
    const std::vector<std::string> b = list_directory(scratch.file("windows/rec"));
    ASSERT_GE(a.size(), 30u);
    ASSERT_EQ(b, a);
    std::set<std::string> distinct;
    int differing = 0;
    std::string first_differing;
    for (const std::string& name : a) {
        const std::string frame = read_file(scratch.file("linux/rec/" + name));
        if (read_file(scratch.file("windows/rec/" + name)) != frame && differing++ == 0)
            first_differing = name;
        distinct.insert(frame);
    }
    EXPECT_EQ(differing, 0) << "frames differ from " << first_differing << " on";
    // The flight moved: the frames are not all one picture.
    EXPECT_GT(distinct.size(), 5u);
}

// A flight in the window, keys from the window once the piped ones end.
class WineWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wine_.ready()) << wine_.why_not();
        scratch_.write("talvex.dat", catalogue(sky));
        talvex_ = std::make_unique<Running>(wine_.launch(talvex_exe(), scratch_.path(), "x", {{"TALVEX_RECORD", "rec"}}));
        ASSERT_TRUE(talvex_->started());
        window_ = wine_.find_window("^talvex");
        ASSERT_NE(window_, 0ul) << "no window named talvex appeared";
        ASSERT_TRUE(wait_for_frames(10));
    }

    void TearDown() override
    {
        if (talvex_ && !talvex_->ended()) {
            wine_.xdotool({"key", "--window", std::to_string(window_), "Escape"});
            const Outcome o = talvex_->wait(limit_ms);
            EXPECT_EQ(o.status, 1) << o.errors;
        }
    }

    int frames_so_far() { return frames_recorded(scratch_.file("rec")); }
    bool wait_for_frames(int count) { return flight::wait_for_frames(scratch_.file("rec"), count, limit_ms, talvex_.get()); }

    Picture frame_after_a_while(int frames = 10)
    {
        const int n = frames_so_far() + frames;
        EXPECT_TRUE(wait_for_frames(n));
        Picture p;
        std::string why;
        EXPECT_TRUE(read_picture(recorded_frame(scratch_.file("rec"), n), p, why)) << why;
        return p;
    }

    Wine wine_;
    Scratch scratch_;
    std::unique_ptr<Running> talvex_;
    unsigned long window_ = 0;
};

TEST_F(WineWindow, ShowsTheFrameAtFourToThreeSharpInTheVgaColours)
{
    const Picture frame = frame_after_a_while();
    WindowImage image;
    std::string why;
    ASSERT_TRUE(grab_window(wine_.display(), window_, image, why)) << why;
    // The picture: the box of everything not black.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (image.at(x, y) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the window is black";
    // Every colour shown is a VGA colour of a lit star, or a blend of one
    // with black at its edge (the smooth step); the brightest pixel of each
    // star is its colour itself.
    const pc::Rgb* vga = pc::vga_palette8();
    std::set<uint32_t> star_colours;
    for (const Lit& l : lit_pixels(frame))
        star_colours.insert(uint32_t(vga[l.colour].r) << 16 | uint32_t(vga[l.colour].g) << 8 | vga[l.colour].b);
    ASSERT_EQ(star_colours.size(), sky.size());
    std::set<uint32_t> exact;
    for (uint32_t p : image.pixels)
        if (star_colours.count(p))
            exact.insert(p);
    EXPECT_EQ(exact, star_colours);
    // Each star is a block of the same size (sharp: whole-number
    // enlargement first): the window is 320 x 240 times n, so a star's block
    // is about n x 1.2n pixels and the frame's 4:3 picture fills the window.
    const int n = image.width / 320;
    ASSERT_GE(n, 1);
    EXPECT_EQ(image.width * 3, image.height * 4) << image.width << " x " << image.height;
    int lit_exact = 0;
    for (uint32_t p : image.pixels)
        lit_exact += star_colours.count(p) ? 1 : 0;
    // n x n*6/5 pixels a star at least (the part not blended at an edge).
    EXPECT_GE(lit_exact, int(sky.size()) * n * (n * 6 / 5 - 1));
    EXPECT_LE(lit_exact, int(sky.size()) * (n + 1) * (n * 6 / 5 + 2));
}

TEST_F(WineWindow, MouseCountsTurnTheViewByAThousandthOfARadianEach)
{
    const Picture still = frame_after_a_while();
    ASSERT_EQ(still.pixels, program_view(scratch_.file("talvex.dat"), {}));
    for (int i = 0; i < 5; i++) {
        wine_.xdotool({"mousemove_relative", "--", "10", "0"});
        pause_ms(30);
    }
    const Picture after = frame_after_a_while();
    // The view after the counts, by the program's own code: 50 counts, not
    // a count more or less.
    int best = -1, differing_best = 1 << 30;
    for (int counts = 0; counts <= 120; counts++) {
        const std::vector<unsigned char> want = program_view(scratch_.file("talvex.dat"), {{counts, 0, 0}});
        int differing = 0;
        for (size_t i = 0; i < want.size(); i++)
            differing += want[i] != after.pixels[i];
        if (differing < differing_best)
            best = counts, differing_best = differing;
    }
    EXPECT_EQ(best, 50);
    EXPECT_LE(differing_best, 2);
}

}  // namespace

namespace {

// The converter on Windows writes the Linux converter's bytes: to a file,
// from gzip, and to standard output (untranslated, CR LF as it stands).
struct Conversion {
    friend void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<std::string> arguments;
};

class WineKatalog : public ::testing::TestWithParam<Conversion> {};

TEST_P(WineKatalog, WritesTheLinuxConvertersBytes)
{
    Wine wine;
    ASSERT_TRUE(wine.ready()) << wine.why_not();
    Scratch scratch;
    const std::string stars = read_file(TALVEX_KATALOG_FIXTURES "/mini_stars.dat");
    for (const char* side : {"linux", "windows"}) {
        mkdir(scratch.file(side).c_str(), 0777);
        scratch.write(std::string(side) + "/mini_stars.dat", stars);
        gzFile gz = gzopen(scratch.file(std::string(side) + "/mini_stars.dat.gz").c_str(), "wb");
        ASSERT_TRUE(gz);
        ASSERT_EQ(gzwrite(gz, stars.data(), unsigned(stars.size())), int(stars.size()));
        gzclose(gz);
    }
    Launch l;
    l.program = TALVEX_KATALOG;
    l.arguments = GetParam().arguments;
    l.directory = scratch.file("linux");
    const Outcome linux = run(l, limit_ms);
    const Outcome windows = wine.run(
        wine.launch(windows_program("talvex-katalog.exe"), scratch.file("windows"), "", {}, GetParam().arguments), limit_ms);
    ASSERT_EQ(linux.status, 0) << linux.errors;
    EXPECT_EQ(windows.status, 0) << windows.errors;
    EXPECT_EQ(windows.output, linux.output);
    EXPECT_EQ(windows.errors, linux.errors);
    EXPECT_EQ(read_file(scratch.file("windows/talvex.dat")), read_file(scratch.file("linux/talvex.dat")));
}

const Conversion conversions[] = {
    {"to_a_file", {"-i", "mini_stars.dat", "-p", "1", "--repeat=off", "-P", "sun"}},
    {"from_gzip", {"-i", "mini_stars.dat.gz", "-p", "1"}},
    {"to_standard_output", {"-i", "mini_stars.dat", "-p", "1", "-R", "off", "-P", "sun", "-o", "-"}},
};

INSTANTIATE_TEST_SUITE_P(Conversions, WineKatalog, ::testing::ValuesIn(conversions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Started with a console of its own, as from Explorer or the Start menu
// (start gives it one that nobody typed in), it shows the console in its
// window: the load report in the text mode's grey, the key wait there.
TEST(WineConsoleWindow, ConsoleOfItsOwnIsShownInTheWindow)
{
    Wine wine;
    ASSERT_TRUE(wine.ready()) << wine.why_not();
    Scratch scratch;
    scratch.write("talvex.dat", catalogue(sky));
    // (start runs it in the folder /d names, as a shortcut's "Start in".)
    std::string folder = "Z:" + scratch.path();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    Running talvex(wine.launch("start", scratch.path(), "", {}, {"/wait", "/d", folder, "/unix", talvex_exe()}));
    ASSERT_TRUE(talvex.started());
    const unsigned long window = wine.find_window("^talvex");
    ASSERT_NE(window, 0ul);
    // Text, and only grey on black: every lit pixel a share of the text
    // mode's light grey.
    const auto shows_console = [&] {
        WindowImage image;
        std::string why;
        if (!grab_window(wine.display(), window, image, why))
            return false;
        int lit = 0;
        for (uint32_t p : image.pixels) {
            const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r != g || g != b || r > 0xAA)
                return false;
            lit += p != 0;
        }
        return lit >= 500;
    };
    const auto wait_for = [&](const auto& condition) {
        for (int waited = 0; waited < limit_ms; waited += 100) {
            if (condition())
                return true;
            pause_ms(100);
        }
        return false;
    };
    ASSERT_TRUE(wait_for(shows_console)) << "the console is not in the window";
    // A key in the window flies (the picture is the frame's), Esc ends the
    // flight (the console is back), and a key ends that last screen.
    wine.xdotool({"key", "--window", std::to_string(window), "x"});
    ASSERT_TRUE(wait_for([&] { return !shows_console() && !talvex.ended(); })) << "no flight";
    wine.xdotool({"key", "--window", std::to_string(window), "Escape"});
    ASSERT_TRUE(wait_for(shows_console)) << "the console did not come back";
    wine.xdotool({"key", "--window", std::to_string(window), "x"});
    const Outcome o = talvex.wait(30000);
    EXPECT_FALSE(o.timed_out);
}

}  // namespace

namespace {

// The capture keys write into the current folder: Ctrl+F5 a picture of the
// frame (1600 x 1200, the VGA palette), Ctrl+Shift+F5 starts and stops a
// recording.
TEST_F(WineWindow, CaptureKeysWriteToTheCurrentFolder)
{
    const std::string id = std::to_string(window_);
    wine_.xdotool({"key", "--window", id, "ctrl+F5"});
    Picture shot;
    std::string why;
    for (int waited = 0; waited < limit_ms && !read_picture(scratch_.file("talvex0001.png"), shot, why); waited += 100)
        pause_ms(100);
    ASSERT_TRUE(read_picture(scratch_.file("talvex0001.png"), shot, why)) << why;
    EXPECT_EQ(shot.width, 1600u);
    EXPECT_EQ(shot.height, 1200u);
    EXPECT_EQ(shot.palette, vga_palette_to_highest_index(shot));
    // The window says so in a line over the bottom of its picture (never
    // in the frame or the screenshot: the palette above has no such
    // letters), and the line goes after a few seconds.
    auto white_below = [&](int& count) {
        WindowImage image;
        std::string why;
        if (!grab_window(wine_.display(), window_, image, why))
            return false;
        count = 0;
        for (int y = image.height * 3 / 4; y < image.height; y++)
            for (int x = 0; x < image.width; x++)
                count += image.at(x, y) == 0xFFFFFFu ? 1 : 0;
        return true;
    };
    int shown = 0;
    for (int waited = 0; waited < limit_ms && shown < 300; waited += 50) {
        ASSERT_TRUE(white_below(shown));
        if (shown < 300)
            pause_ms(50);
    }
    EXPECT_GE(shown, 300) << "no notice over the picture";
    int left = shown;
    for (int waited = 0; waited < 10000 && left >= shown / 4; waited += 200) {
        pause_ms(200);
        ASSERT_TRUE(white_below(left));
    }
    EXPECT_LT(left, shown / 4) << "the notice stayed";
    wine_.xdotool({"key", "--window", id, "ctrl+shift+F5"});
    frame_after_a_while();
    wine_.xdotool({"key", "--window", id, "ctrl+shift+F5"});
    std::string gif;
    for (int waited = 0; waited < limit_ms; waited += 100) {
        gif = read_file(scratch_.file("talvex0001.gif"));
        if (gif.size() > 6 && gif.back() == ';')
            break;
        pause_ms(100);
    }
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.empty() ? ' ' : gif.back(), ';') << "the recording did not end";
}

}  // namespace
