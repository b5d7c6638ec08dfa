// The GIF image data our encoder makes, read back by giflib's decoder: every
// picture comes back pixel for pixel, however it was handed over (pixel by
// pixel or in runs), and packs no larger than giflib's own encoder packs it.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/capture/encoders/gif_lzw.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& out, int v)
{
    out.push_back((unsigned char)(v & 0xFF));
    out.push_back((unsigned char)(v >> 8));
}

// A GIF of one image of w x h pixels, its data from GifLzw: the pixels in
// runs of equal ones, or one by one; run_pixel the one of its long runs.
enum class Feed { runs, pixels };
Bytes our_gif(const Bytes& pixels, int w, int h, Feed feed, unsigned char run_pixel = 0)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, w);
    put16(out, h);
    out.insert(out.end(), {0xF7, 0, 0});
    out.insert(out.end(), 768, 0);
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.push_back(0);
    pc::GifLzw lzw;
    lzw.begin(out, run_pixel);
    for (size_t i = 0; i < pixels.size();) {
        size_t j = i + 1;
        if (feed == Feed::runs)
            while (j < pixels.size() && pixels[j] == pixels[i])
                j++;
        lzw.put_run(pixels[i], int(j - i));
        i = j;
    }
    lzw.end();
    out.push_back(0x3B);
    return out;
}

int keep(GifFileType* gif, const GifByteType* bytes, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}

// The same picture written by giflib's encoder.
Bytes giflib_gif(const Bytes& pixels, int w, int h)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, keep, &error);
    GifColorType colours[256] = {};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, w, h, 8, 0, map), GIF_OK);
    GifFreeMapObject(map);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr), GIF_OK);
    for (int y = 0; y < h; y++)
        EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + size_t(y) * w), w), GIF_OK);
    EGifCloseFile(gif, &error);
    return out;
}

struct Reader {
    const Bytes* bytes;
    size_t at;
};

int read_from(GifFileType* gif, GifByteType* into, int n)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    n = int(std::min(size_t(n), r->bytes->size() - r->at));
    std::memcpy(into, r->bytes->data() + r->at, size_t(n));
    r->at += size_t(n);
    return n;
}

// The first image's pixels as giflib decodes them; why says what failed.
bool decode(const Bytes& file, Bytes& pixels, std::string& why)
{
    Reader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read_from, &error);
    if (!gif) {
        why = GifErrorString(error);
        return false;
    }
    const bool read = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
    if (read) {
        const GifImageDesc& d = gif->SavedImages[0].ImageDesc;
        pixels.assign(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + size_t(d.Width) * d.Height);
    } else {
        why = gif->Error ? GifErrorString(gif->Error) : "not one image";
    }
    DGifCloseFile(gif, &error);
    return read;
}

// Random pixels of one row, every length from 1 to past a full table: the
// codes widen at 512, 1024 and 2048 and the table is cleared at 4096, and
// the picture ends once at each code count on the way, so each of those
// steps is met at the end of the data too (where the end code's width
// depends on it).
TEST(GifLzw, NoiseOfEveryLengthComesBackExactly)
{
    std::mt19937 random(1);
    Bytes noise(4600);
    for (unsigned char& p : noise)
        p = (unsigned char)random();
    for (int n = 1; n <= int(noise.size()); n++) {
        const Bytes pixels(noise.begin(), noise.begin() + n);
        Bytes back;
        std::string why;
        ASSERT_TRUE(decode(our_gif(pixels, n, 1, Feed::pixels), back, why)) << n << " pixels: " << why;
        ASSERT_TRUE(back == pixels) << n << " pixels";
    }
}

struct Picture {
    const char* name;
    int width, height;
    std::function<unsigned char(std::mt19937&, int x, int y)> pixel;
    unsigned char run_pixel = 0;  // the pixel of the long runs, to the encoder
};

// A pixel of a sky: lit in colour 1..255 with the chance density, else black.
unsigned char star(std::mt19937& random, double density)
{
    return std::uniform_real_distribution<double>(0, 1)(random) < density ? (unsigned char)(1 + random() % 255) : 0;
}

void PrintTo(const Picture& c, std::ostream* out) { *out << c.name; }

class GifLzwPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(GifLzwPicture, ComesBackExactlyAndPacksAsTightlyAsGiflib)
{
    const Picture& p = GetParam();
    std::mt19937 random(7);
    Bytes pixels(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            pixels[size_t(y) * p.width + x] = p.pixel(random, x, y);
    const Bytes runs = our_gif(pixels, p.width, p.height, Feed::runs, p.run_pixel);
    Bytes back;
    std::string why;
    ASSERT_TRUE(decode(runs, back, why)) << why;
    EXPECT_TRUE(back == pixels) << "the picture differs";
    // Runs are the same LZW as the pixels one by one, only quicker.
    EXPECT_TRUE(runs == our_gif(pixels, p.width, p.height, Feed::pixels, p.run_pixel));
    EXPECT_LE(runs.size(), giflib_gif(pixels, p.width, p.height).size());
}

// A sky as the recording shows a frame: a 320 x 200 frame of stars, each
// frame pixel two picture pixels across and two or three down.
std::function<unsigned char(std::mt19937&, int, int)> enlarged(double density)
{
    auto frame = std::make_shared<std::vector<unsigned char>>();
    return [frame, density](std::mt19937& random, int x, int y) {
        if (frame->empty()) {
            frame->resize(320 * 200);
            for (unsigned char& p : *frame)
                p = star(random, density);
        }
        return (*frame)[size_t(y * 200 / 480) * 320 + size_t(x / 2)];
    };
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, GifLzwPicture,
    ::testing::Values(
        Picture{"one_black_pixel", 1, 1, [](std::mt19937&, int, int) { return (unsigned char)0; }},
        Picture{"one_lit_pixel", 1, 1, [](std::mt19937&, int, int) { return (unsigned char)15; }},
        Picture{"black_frame", 640, 480, [](std::mt19937&, int, int) { return (unsigned char)0; }},
        // So long that the table fills within one run of black.
        Picture{"black_beyond_a_full_table", 4096, 2048, [](std::mt19937&, int, int) { return (unsigned char)0; }},
        Picture{"sky_of_a_few_hundred_stars", 640, 480, enlarged(0.005)},
        Picture{"sky_of_many_stars", 640, 480, enlarged(0.05)},
        Picture{"half_lit", 640, 480, enlarged(0.5)},
        Picture{"lit_everywhere", 640, 480, enlarged(1.0)},
        // Few colours with short gaps of black: the strings of a colour
        // followed by black grow long, and runs end inside them.
        Picture{"few_colours_short_gaps", 640, 480,
                [](std::mt19937& random, int, int) {
                    return random() % 9 == 0 ? (unsigned char)(1 + random() % 3) : (unsigned char)0;
                }},
        // Long runs of one colour that is not black.
        Picture{"bands_of_colour", 640, 480,
                [](std::mt19937&, int x, int y) { return (unsigned char)((x / 37 + y / 11) % 4 * 60); }},
        // A later frame of a recording: what did not change is the
        // transparent index (here 255), with stars gone (black) and come.
        Picture{"changes_over_transparency", 640, 480,
                [](std::mt19937& random, int, int) {
                    const unsigned r = unsigned(random() % 400);
                    return r == 0 ? (unsigned char)0 : r == 1 ? (unsigned char)(1 + random() % 40) : (unsigned char)255;
                },
                255},
        // Black when black is not the run pixel: one pixel like any other.
        Picture{"black_sky_run_pixel_elsewhere", 640, 480, enlarged(0.005), 200}),
    [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

}  // namespace
