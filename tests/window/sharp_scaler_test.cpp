// Sharp bilinear scaling on the processor: the picture it draws, and that
// drawing only around changed frame pixels gives the same picture as drawing
// everything.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pc/window/paint/sharp_scaler.h"

namespace {

// Distinct colours with all channels in use: index i -> (i, 255 - i, i * 7).
std::vector<uint32_t> colours()
{
    std::vector<uint32_t> c(256);
    for (uint32_t i = 0; i < 256; i++)
        c[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | ((i * 7) & 0xFF);
    return c;
}

TEST(SharpScaler, AFramePixelIsASharpBlockAtThreeTimesAndThreePointSix)
{
    const std::vector<uint32_t> palette = colours();
    std::vector<unsigned char> frame(320 * 200, 0);
    frame[100 * 320 + 50] = 200;
    pc::SharpScaler s;
    s.set_picture(960, 720, palette.data());
    std::vector<uint32_t> picture(960 * 720, 0x12345678u);
    const std::vector<pc::Rect> drawn = s.draw(frame.data(), nullptr, nullptr, picture.data(), 960, false);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].w, 960);
    EXPECT_EQ(drawn[0].h, 720);
    // Across: columns 150, 151, 152 exactly, no blur at all.
    const int middle = int(100.5 * 3.6);
    for (int x = 145; x < 158; x++)
        EXPECT_EQ(picture[size_t(middle) * 960 + size_t(x)], (x >= 150 && x < 153) ? palette[200] : palette[0])
            << "column " << x;
    // Down: 3.6 rows' worth. Output row y samples the enlarged frame (600
    // rows, the block at 300..302) at (y + 0.5) / 1.2 - 0.5: rows 361 and 362
    // fall inside the block, 359 (8 %), 360 (92 %) and 363 (58 %) blend it
    // with the black around it.
    for (int y = 350; y < 375; y++) {
        const uint32_t p = picture[size_t(y) * 960 + 151];
        SCOPED_TRACE("row " + std::to_string(y));
        if (y == 361 || y == 362)
            EXPECT_EQ(p, palette[200]);
        else if (y == 359 || y == 360 || y == 363)
            EXPECT_TRUE(p != palette[200] && p != palette[0]);
        else
            EXPECT_EQ(p, palette[0]);
    }
}

class SharpScalerSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SharpScalerSizes, DrawingTheChangesGivesTheSamePictureAsDrawingAll)
{
    const auto [w, h] = GetParam();
    const std::vector<uint32_t> palette = colours();
    std::mt19937 random(12345);
    std::vector<unsigned char> frame(320 * 200, 0);
    for (int i = 0; i < 3000; i++)
        frame[random() % frame.size()] = uint8_t(random());
    pc::SharpScaler changes, all;
    changes.set_picture(w, h, palette.data());
    all.set_picture(w, h, palette.data());
    const int pitch = w + 3;  // rows wider than the picture, as surfaces have
    std::vector<uint32_t> a(size_t(pitch) * size_t(h), 0), b(a.size(), 0);
    changes.draw(frame.data(), nullptr, nullptr, a.data(), pitch, false);
    for (int step = 0; step < 20; step++) {
        // Stars move: some pixels go dark, others light up; sometimes none.
        const std::vector<unsigned char> last = frame;
        const int moved = step % 5 == 4 ? 0 : int(random() % 2000);
        for (int i = 0; i < moved; i++)
            frame[random() % frame.size()] = random() % 3 == 0 ? 0 : uint8_t(random());
        // The rows that changed, as the PC tells them (here: every row that
        // was touched, changed or not).
        bool row_changed[200] = {};
        for (size_t i = 0; i < frame.size(); i++)
            row_changed[i / 320] = row_changed[i / 320] || frame[i] != last[i] || step % 7 == 3;
        const std::vector<uint32_t> before = a;
        const std::vector<pc::Rect> drawn =
            changes.draw(frame.data(), last.data(), row_changed, a.data(), pitch, false);
        all.draw(frame.data(), nullptr, nullptr, b.data(), pitch, true);
        ASSERT_EQ(a, b) << "step " << step;
        if (moved == 0) {
            EXPECT_TRUE(drawn.empty());
        }
        // Nothing outside the rectangles reported changed, and they cover
        // less than the whole picture when few pixels moved.
        std::vector<bool> reported(size_t(w) * size_t(h), false);
        long area = 0;
        for (const pc::Rect& r : drawn) {
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= w && r.y + r.h <= h);
            area += long(r.w) * r.h;
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++)
                    reported[size_t(y) * size_t(w) + size_t(x)] = true;
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (!reported[size_t(y) * size_t(w) + size_t(x)]) {
                    ASSERT_EQ(a[size_t(y) * size_t(pitch) + size_t(x)], before[size_t(y) * size_t(pitch) + size_t(x)])
                        << "step " << step << " at " << x << ", " << y;
                }
        if (moved > 0 && moved < 300) {
            EXPECT_LT(area, long(w) * h / 2) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, SharpScalerSizes,
                         ::testing::Values(std::pair(960, 720), std::pair(1440, 1080), std::pair(1000, 750),
                                           std::pair(320, 240), std::pair(321, 241), std::pair(200, 150)));

}  // namespace
