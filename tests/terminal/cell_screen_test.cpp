// The text that brings the terminal up to date: carried out by a model of
// the screen, it must leave exactly the picture the frame gives, and it must
// send only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/terminal/braille/braille.h"
#include "pc/terminal/braille/cell_screen.h"
#include "pc/core/palette.h"
#include "pc/terminal/braille/xterm_colour.h"
#include "terminal/screen_model.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;

std::string expected_foreground(pc::ColourDepth depth, int index)
{
    const pc::Rgb c = pc::vga_palette8()[index];
    switch (depth) {
    case pc::ColourDepth::direct:
        return "38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
    case pc::ColourDepth::xterm256:
        return "38;5;" + std::to_string(pc::nearest_xterm_colour(c));
    case pc::ColourDepth::ansi16: {
        const int n = pc::nearest_ansi_colour(c);
        return std::to_string(n < 8 ? 30 + n : 90 + n - 8);
    }
    case pc::ColourDepth::none:
        break;
    }
    return "";  // never selected
}

std::string black(pc::ColourDepth depth)
{
    switch (depth) {
    case pc::ColourDepth::direct:
        return "48;2;0;0;0";
    case pc::ColourDepth::xterm256:
        return "48;5;16";
    case pc::ColourDepth::ansi16:
        return "40";
    case pc::ColourDepth::none:
        break;
    }
    return "";
}

// Draws frame through a CellScreen into the model and checks every cell of
// the terminal against the frame's Braille picture.
struct Terminal {
    pc::ColourDepth depth;
    pc::Glyphs glyphs;
    int columns, rows;
    pc::PictureLayout layout;
    pc::CellScreen screen;
    ScreenModel model;
    std::vector<pc::BrailleCell> cells;
    std::string text;

    Terminal(pc::ColourDepth d, int c, int r, pc::Glyphs g = pc::Glyphs::braille)
        : depth(d), glyphs(g), columns(c), rows(r), layout(pc::fit_picture(c, r, 0, 0)),
          screen(d, pc::vga_palette8(), g), model(c, r),
          cells(pc::braille_most_columns * pc::braille_most_rows)
    {
        screen.set_layout(columns, rows, layout);
    }

    void show(const std::vector<unsigned char>& frame)
    {
        pc::draw_braille(frame.data(), pc::vga_palette8(), layout.width, layout.height, cells.data());
        text.clear();
        screen.update(cells.data(), text);
        std::string why;
        ASSERT_TRUE(model.run(text, why)) << why;
    }

    void expect_picture()
    {
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) {
                const ModelCell& m = model.at(c, r);
                ASSERT_EQ(m.background, black(depth)) << c << "," << r;
                const int pc_ = c - layout.left, pr = r - layout.top;
                const bool inside = pc_ >= 0 && pc_ < layout.width && pr >= 0 && pr < layout.height;
                const pc::BrailleCell cell = inside ? cells[pr * layout.width + pc_] : pc::BrailleCell{};
                if (cell.dots == 0) {
                    ASSERT_EQ(m.glyph, uint32_t(' ')) << c << "," << r;
                } else {
                    ASSERT_EQ(m.glyph, glyphs == pc::Glyphs::ascii ? uint32_t(pc::ascii_dots(cell.dots))
                                                                   : 0x2800u + cell.dots)
                        << c << "," << r;
                    ASSERT_EQ(m.foreground, expected_foreground(depth, cell.colour)) << c << "," << r;
                }
            }
    }
};

// A field of stars that drift a little every frame, in many colours.
struct Field {
    std::mt19937 random{7};
    std::vector<int> x, y;
    std::vector<unsigned char> colour;

    explicit Field(int n)
    {
        for (int i = 0; i < n; i++) {
            x.push_back(int(random() % W));
            y.push_back(int(random() % H));
            colour.push_back((unsigned char)(1 + random() % 255));
        }
    }
    std::vector<unsigned char> frame() const
    {
        std::vector<unsigned char> f(W * H, 0);
        for (size_t i = 0; i < x.size(); i++)
            f[y[i] * W + x[i]] = colour[i];
        return f;
    }
    void drift()
    {
        for (size_t i = 0; i < x.size(); i++) {
            x[i] = (x[i] + int(random() % 5) - 2 + W) % W;
            y[i] = (y[i] + int(random() % 3) - 1 + H) % H;
        }
    }
};

struct ScreenCase {
    const char* name;
    pc::ColourDepth depth;
    int columns, rows;
    pc::Glyphs glyphs = pc::Glyphs::braille;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class CellUpdates : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CellUpdates, LeaveExactlyThePictureOfEachFrame)
{
    const ScreenCase& c = GetParam();
    Terminal t(c.depth, c.columns, c.rows, c.glyphs);
    Field field(400);
    for (int frame = 0; frame < 12; frame++) {
        t.show(field.frame());
        t.expect_picture();
        // ASCII dots: nothing but ASCII is sent.
        if (c.glyphs == pc::Glyphs::ascii) {
            EXPECT_EQ(std::count_if(t.text.begin(), t.text.end(), [](char b) { return (unsigned char)b >= 0x80; }), 0);
        }
        EXPECT_EQ(t.model.sync_begins, frame + 1);
        EXPECT_EQ(t.model.sync_ends, frame + 1);
        field.drift();
    }
    EXPECT_EQ(t.model.erases, 1);  // the first frame paints the terminal black once
}

INSTANTIATE_TEST_SUITE_P(Terminals, CellUpdates,
                         ::testing::Values(ScreenCase{"direct_170x60", pc::ColourDepth::direct, 170, 60},
                                           ScreenCase{"xterm256_170x60", pc::ColourDepth::xterm256, 170, 60},
                                           ScreenCase{"direct_80x24", pc::ColourDepth::direct, 80, 24},
                                           ScreenCase{"xterm256_tall_40x40", pc::ColourDepth::xterm256, 40, 40},
                                           ScreenCase{"picture_fills_133x50", pc::ColourDepth::direct, 133, 50},
                                           ScreenCase{"ansi16_170x60", pc::ColourDepth::ansi16, 170, 60},
                                           ScreenCase{"no_colour_170x60", pc::ColourDepth::none, 170, 60},
                                           ScreenCase{"ascii_xterm256_80x24", pc::ColourDepth::xterm256, 80, 24,
                                                      pc::Glyphs::ascii},
                                           ScreenCase{"ascii_no_colour_170x60", pc::ColourDepth::none, 170, 60,
                                                      pc::Glyphs::ascii}));

TEST(CellScreen, SendsNothingWhenNothingChanged)
{
    Terminal t(pc::ColourDepth::direct, 170, 60);
    Field field(300);
    t.show(field.frame());
    EXPECT_FALSE(t.text.empty());
    t.show(field.frame());
    EXPECT_TRUE(t.text.empty());
}

TEST(CellScreen, SendsOnlyTheCellsThatChanged)
{
    Terminal t(pc::ColourDepth::direct, 160, 50);
    std::vector<unsigned char> f(W * H, 0);
    f[100 * W + 100] = 15;
    t.show(f);
    const size_t first = t.text.size();
    // One star moves far: one cell cleared, one drawn.
    f[100 * W + 100] = 0;
    f[20 * W + 250] = 15;
    t.show(f);
    t.expect_picture();
    EXPECT_LT(t.text.size(), 60u) << t.text;
    EXPECT_LT(t.text.size(), first);
    EXPECT_EQ(t.text.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(t.text.substr(t.text.size() - 8), "\x1b[?2026l");
    EXPECT_EQ(t.text.find("\x1b[2J"), std::string::npos);
}

TEST(CellScreen, ANewSizeOrALostScreenIsDrawnWhole)
{
    Terminal t(pc::ColourDepth::xterm256, 170, 60);
    Field field(200);
    t.show(field.frame());
    t.show(field.frame());
    EXPECT_TRUE(t.text.empty());

    t.screen.invalidate();
    t.show(field.frame());
    EXPECT_EQ(t.model.erases, 2);
    t.expect_picture();

    // The terminal shrinks: a new model of the new size must come out whole.
    Terminal small(pc::ColourDepth::xterm256, 60, 20);
    small.screen = t.screen;
    small.screen.set_layout(60, 20, small.layout);
    small.show(field.frame());
    small.expect_picture();
    EXPECT_EQ(small.model.erases, 1);
}

}  // namespace

namespace {

// A field of stars flown through a frame at a time: a few pixels move, most
// frames differ a little, some not at all.
struct MovingField {
    std::mt19937 random{20261222};
    std::vector<unsigned char> frame = std::vector<unsigned char>(W * H, 0);
    std::vector<int> stars;

    MovingField()
    {
        for (int i = 0; i < 60; i++)
            stars.push_back(int(random() % (W * H)));
    }

    void step(int moving)
    {
        for (int i = 0; i < moving; i++) {
            int& s = stars[random() % stars.size()];
            frame[size_t(s)] = 0;
            s = int(random() % (W * H));
        }
        for (size_t i = 0; i < stars.size(); i++)
            frame[size_t(stars[i])] = (unsigned char)(1 + i % 40);
    }
};

// The picture kept up to date row by row, and the text sent for only the
// rows that changed, are what drawing and comparing everything gives: the
// same cells and the same bytes, frame after frame, across changes of size.
TEST(BrailleCanvas, UpdatingOnlyChangedRowsGivesTheSameCellsAndText)
{
    pc::BrailleCanvas canvas(pc::vga_palette8());
    pc::CellScreen partial(pc::ColourDepth::xterm256, pc::vga_palette8());
    pc::CellScreen whole(pc::ColourDepth::xterm256, pc::vga_palette8());
    std::vector<pc::BrailleCell> cells(pc::braille_most_columns * pc::braille_most_rows);
    MovingField field;
    std::vector<unsigned char> last(field.frame.size());
    int unchanged = 0;
    const int sizes[][2] = {{170, 60}, {60, 20}, {161, 51}, {80, 24}};
    for (int frame = 0; frame < 400; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int* size = sizes[frame / 100];
        const pc::PictureLayout layout = pc::fit_picture(size[0], size[1], 0, 0);
        partial.set_layout(size[0], size[1], layout);
        whole.set_layout(size[0], size[1], layout);
        field.step(frame % 3 == 0 ? 0 : frame % 5);

        bool row_changed[pc::frame_height];
        for (int y = 0; y < pc::frame_height; y++)
            row_changed[y] = std::memcmp(field.frame.data() + y * pc::frame_width,
                                         last.data() + y * pc::frame_width, pc::frame_width) != 0;
        last = field.frame;
        const pc::CellRows rows = canvas.draw(field.frame.data(), row_changed, layout.width, layout.height);
        pc::draw_braille(field.frame.data(), pc::vga_palette8(), layout.width, layout.height, cells.data());
        ASSERT_EQ(0, std::memcmp(canvas.cells(), cells.data(), sizeof(pc::BrailleCell) * size_t(layout.width * layout.height)));
        unchanged += rows.empty();

        std::string partial_text, whole_text;
        partial.update(canvas.cells(), partial_text, rows);
        whole.update(cells.data(), whole_text);
        ASSERT_EQ(partial_text, whole_text);
    }
    // Frames with no star moved: nothing drawn again.
    EXPECT_GE(unchanged, 130);
}

}  // namespace

#include "program/3D.h"
#include "double/pc_double.h"
#include "double/star_field.h"
#include "program/viewer.h"

namespace {

// FNV-1a, 64 bits.
uint64_t digest(uint64_t h, const std::string& text)
{
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

struct PinnedCase {
    const char* name;
    pc::ColourDepth depth;
    int columns, rows, cell_width, cell_height;
    size_t bytes;     // every byte sent over the flight
    uint64_t digest;  // and their digest
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

class PinnedText : public ::testing::TestWithParam<PinnedCase> {};

// What one frame of the flight sent, and the cells it had to show.
using FrameSent = std::function<void(int frame, const std::string& text, const pc::BrailleCell* cells,
                                     const pc::PictureLayout& layout)>;

// The flight of the pinned text: the program's own plotter turning and
// flying into a field ahead (so every star moves), with a frame like the
// one before every seventh frame and the screen lost every fiftieth.
void fly_pinned(const PinnedCase& c, const FrameSent& sent)
{
    pc_double::reset();
    const std::vector<bod> stars = pc_double::star_field(2026, 1, 150, 30);
    std::vector<obod> O(2000);

    const pc::PictureLayout layout = pc::fit_picture(c.columns, c.rows, c.cell_width, c.cell_height);
    pc::BrailleCanvas canvas(pc::vga_palette8());
    pc::CellScreen screen(c.depth, pc::vga_palette8());
    screen.set_layout(c.columns, c.rows, layout);
    std::vector<unsigned char> last(pc::frame_bytes, 0);

    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
    for (int frame = 0; frame < 150; frame++) {
        if (frame % 7 != 6) {
            kresli(O.data(), 0, 2000);
            prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
            kresli(O.data(), 2000);
            kamera.rotate(-6 * 0.001);
            kamera.look(2 * 0.001);
            kamera.step(200);
            kamera.aktual();
        }
        if (frame % 50 == 49)
            screen.invalidate();
        bool row_changed[pc::frame_height];
        for (int y = 0; y < pc::frame_height; y++)
            row_changed[y] = std::memcmp(pc::vmem + y * pc::frame_width, last.data() + y * pc::frame_width,
                                         pc::frame_width) != 0;
        std::memcpy(last.data(), pc::vmem, pc::frame_bytes);
        const pc::CellRows rows = canvas.draw(pc::vmem, row_changed, layout.width, layout.height);
        std::string text;
        screen.update(canvas.cells(), text, rows);
        sent(frame, text, canvas.cells(), layout);
    }
}

// The first cell of the picture a terminal shows from the text that is not
// the frame's (frame, row, column, expected and shown), or "" when every
// frame shows as it should.
std::string first_wrong_cell(const PinnedCase& c)
{
    ScreenModel model(c.columns, c.rows);
    std::string wrong;
    fly_pinned(c, [&](int frame, const std::string& text, const pc::BrailleCell* cells,
                      const pc::PictureLayout& layout) {
        std::string why;
        if (!wrong.empty())
            return;
        if (!model.run(text, why)) {
            wrong = "frame " + std::to_string(frame + 1) + ": " + why;
            return;
        }
        for (int r = 0; r < layout.height && wrong.empty(); r++)
            for (int col = 0; col < layout.width && wrong.empty(); col++) {
                const pc::BrailleCell cell = cells[r * layout.width + col];
                const ModelCell want{cell.dots ? 0x2800u + cell.dots : uint32_t(' '),
                                     cell.dots ? expected_foreground(c.depth, cell.colour) : "", ""};
                const ModelCell& got = model.at(layout.left + col, layout.top + r);
                if (got.glyph != want.glyph || (cell.dots && got.foreground != want.foreground)) {
                    char line[200];
                    std::snprintf(line, sizeof line,
                                  "frame %d, row %d, column %d: expected U+%04X in %s, got U+%04X in %s",
                                  frame + 1, layout.top + r, layout.left + col, unsigned(want.glyph),
                                  want.foreground.c_str(), unsigned(got.glyph), got.foreground.c_str());
                    wrong = line;
                }
            }
    });
    return wrong;
}

// The text a flight sends, byte for byte as it has always been: the picture
// drawn row by row as the terminal display draws it, then updated; the
// terminals put the picture where its cursor moves take one to four digits.
// When the bytes differ, the failure names the first cell a terminal shows
// wrong, if one does.
TEST_P(PinnedText, IsTheSameBytesAsEver)
{
    const PinnedCase& c = GetParam();
    size_t bytes = 0;
    uint64_t h = 0xcbf29ce484222325ULL;
    fly_pinned(c, [&](int, const std::string& text, const pc::BrailleCell*, const pc::PictureLayout&) {
        bytes += text.size();
        h = digest(h, text);
    });
    if (bytes == c.bytes && h == c.digest)
        return;
    const std::string wrong = first_wrong_cell(c);
    ADD_FAILURE() << "the text is not the pinned one: " << bytes << " bytes (pinned " << c.bytes << "), digest 0x"
                  << std::hex << h << " (pinned 0x" << c.digest << ")" << std::dec << "; "
                  << (wrong.empty() ? "yet every frame shows as it should" : wrong);
}

INSTANTIATE_TEST_SUITE_P(
    Flights, PinnedText,
    ::testing::Values(
        PinnedCase{"tmux_170x60_xterm256", pc::ColourDepth::xterm256, 170, 60, 16, 32, 741865, 0xc2d8c55c0074b959ULL},
        PinnedCase{"tmux_170x60_direct", pc::ColourDepth::direct, 170, 60, 16, 32, 826515, 0x91095d5bc6fbe7a7ULL},
        PinnedCase{"full_size_160x50_direct", pc::ColourDepth::direct, 170, 60, 10, 24, 838593, 0xfd4283ee00121099ULL},
        PinnedCase{"classic_80x24_xterm256", pc::ColourDepth::xterm256, 80, 24, 0, 0, 527786, 0x389500a5e112dc03ULL},
        PinnedCase{"narrow_40x40_direct", pc::ColourDepth::direct, 40, 40, 0, 0, 432526, 0xeb801a63095d50f7ULL},
        PinnedCase{"huge_2400x1200_xterm256", pc::ColourDepth::xterm256, 2400, 1200, 0, 0, 780805, 0x2e27722947ad963fULL}));

}  // namespace
