// The window backend's pieces that need no display: where the picture goes,
// the scaling steps, pointer positions, the keyboard, and the PNG pictures.
#include <SDL_mouse.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "flight/picture.h"
#include "flight/process.h"
#include "pc/core/palette.h"
#include "pc/capture/encoders/png.h"
#include "pc/window/window_geometry.h"
#include "pc/window/window_keys.h"

namespace {

// ---------------------------------------------------------------------------
// Geometry

struct PictureCase {
    int width, height;
    // Bars show up here only as x or y. A window of width 0 has no room for a picture and expects
    // all four values to be 0.
    pc::Rect expected;
};

class PictureIn : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureIn, IsTheLargestCentred4To3)
{
    const PictureCase& c = GetParam();
    const pc::Rect r = pc::picture_in(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
}

// The side that runs out first sets the size. At 1920 x 1080 the height does: 1080 * 4 / 3 = 1440
// wide, and (1920 - 1440) / 2 = 240 is left on each side. The offset rounds down: 641 - 640 leaves
// one column, 1 / 2 = 0, so x stays 0.
INSTANTIATE_TEST_SUITE_P(Windows, PictureIn,
                         ::testing::Values(PictureCase{960, 720, {0, 0, 960, 720}},      // exactly 4:3
                                           PictureCase{1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left, right
                                           PictureCase{800, 1000, {0, 200, 800, 600}},     // tall: bars above, below
                                           PictureCase{641, 480, {0, 0, 640, 480}},        // odd pixel left over
                                           PictureCase{320, 240, {0, 0, 320, 240}},
                                           PictureCase{0, 480, {0, 0, 0, 0}}));

struct PrescaleCase {
    pc::Rect picture;
    // Upper bounds on the enlarged frame's size; 0 sets no bound, as the last two cases show with
    // the same picture.
    int max_w, max_h;
    // The whole factors across and down. They are worked out separately and may differ, because
    // the 320 x 200 frame has to be stretched more in height to reach 4:3.
    int x, y;
};

class PrescaleFor : public ::testing::TestWithParam<PrescaleCase> {};

TEST_P(PrescaleFor, IsTheLargestWholeEnlargementWithinThePicture)
{
    const PrescaleCase& c = GetParam();
    const pc::Prescale p = pc::prescale_for(c.picture, c.max_w, c.max_h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
}

// Each factor is the picture's side divided by the frame's, rounded down but at least 1: 1440 /
// 320 = 4.5 gives 4, 1080 / 200 = 5.4 gives 5, and 200 / 320 still gives 1. The bound cuts in
// where it is smaller: 4096 / 320 = 12.8 holds 5120 / 320 = 16 down to 12, while 4096 / 200 =
// 20.48 leaves 3840 / 200 = 19.2 at 19.
INSTANTIATE_TEST_SUITE_P(Pictures, PrescaleFor,
                         ::testing::Values(PrescaleCase{{0, 0, 960, 720}, 0, 0, 3, 3},  // 720 / 200 = 3.6
                                           PrescaleCase{{0, 0, 1440, 1080}, 0, 0, 4, 5},
                                           PrescaleCase{{0, 0, 320, 240}, 0, 0, 1, 1},
                                           PrescaleCase{{0, 0, 200, 150}, 0, 0, 1, 1},  // smaller than the frame
                                           PrescaleCase{{0, 0, 5120, 3840}, 4096, 4096, 12, 19},
                                           PrescaleCase{{0, 0, 5120, 3840}, 0, 0, 16, 19}));

struct PointerCase {
    int wx, wy;
    int px, py;
};

class FramePixelAt : public ::testing::TestWithParam<PointerCase> {};

TEST_P(FramePixelAt, MapsTheWindowOntoTheFrame)
{
    // A 1920 x 1080 window: the picture is 1440 x 1080 at x = 240, so a frame
    // pixel is 4.5 units wide and 5.4 high.
    const pc::Rect picture = pc::picture_in(1920, 1080);
    const PointerCase& c = GetParam();
    // Started outside the frame, so that a call which left them unset could not pass for pixel 0.
    int px = -1, py = -1;
    pc::frame_pixel_at(picture, c.wx, c.wy, px, py);
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
}

// The offset into the picture is divided by the pixel's size and rounded down: (245 - 240) / 4.5 =
// 1.1 gives column 1, and 500 / 5.4 = 92.6 gives row 92. Positions outside the picture go to the
// nearest edge pixel, each axis by itself. The picture's far edge is already outside: (1680 - 240)
// / 4.5 = 320 becomes 319.
INSTANTIATE_TEST_SUITE_P(Positions, FramePixelAt,
                         ::testing::Values(PointerCase{240, 0, 0, 0}, PointerCase{244, 5, 0, 0},
                                           PointerCase{245, 6, 1, 1},     // 4.5 and 5.4 units in
                                           PointerCase{960, 540, 160, 100},  // the centre
                                           PointerCase{1679, 1079, 319, 199},
                                           PointerCase{100, 500, 0, 92},     // on the left bar
                                           PointerCase{1900, -20, 319, 0},   // right bar, above
                                           PointerCase{1680, 1200, 319, 199}));

// The scale counts steps of 320 x 240, not 320 x 200. Both sides must fit, and 3 is the top even
// where more would: 1050 / 240 is over 4. A height of 700 allows 2 (3 needs 720), a width of 959
// just misses 960, and a screen too small for one step still gets 1.
TEST(DefaultWindow, IsThreeTimesTheFrameWhenItFits)
{
    EXPECT_EQ(pc::default_window_scale(1920, 1050), 3);
    EXPECT_EQ(pc::default_window_scale(960, 720), 3);
    EXPECT_EQ(pc::default_window_scale(1024, 700), 2);
    EXPECT_EQ(pc::default_window_scale(959, 2000), 2);
    EXPECT_EQ(pc::default_window_scale(300, 200), 1);
}

// ---------------------------------------------------------------------------
// Keys

std::vector<int> drain(pc::KeyQueue& keys)
{
    // Leaves the queue empty, so comparing the result checks the order and the number of codes,
    // and one code too many fails the case.
    std::vector<int> codes;
    while (!keys.empty())
        codes.push_back(keys.pop());
    return codes;
}

struct KeyCase {
    const char* name;
    SDL_Keycode key;
    uint16_t modifiers;
    // In the order they are read. A key without a character takes two entries, 0 and then its scan
    // code; an empty list means that nothing may be queued.
    std::vector<int> codes;
    pc::HostKey host;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of KeyCase.
// Without it a failure would show the case as raw bytes.
void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.name; }

class KeyPressed : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPressed, QueuesTheCodesADosProgramReads)
{
    const KeyCase& c = GetParam();
    pc::KeyQueue keys;
    // This call has to come before drain(), as it fills the queue. Both results matter: Alt+Enter
    // must return full_screen and must also not queue a 13 for the program.
    EXPECT_EQ(pc::key_pressed(c.key, c.modifiers, keys), c.host);
    EXPECT_EQ(drain(keys), c.codes);
}

// Not the same as "no effect": Enter returns it with 13 queued, and a plain letter returns it with
// nothing queued, since its character arrives through text_typed().
const pc::HostKey none = pc::HostKey::none;

// Ctrl with a letter gives its place in the alphabet, a = 1 to z = 26, and Shift does not change
// that. F1 to F10 count up from 59, so F5 is 63; F11 and F12 do not continue that run but are 133
// and 134.
const KeyCase key_cases[] = {
    {"enter", SDLK_RETURN, 0, {13}, none},
    {"keypad_enter", SDLK_KP_ENTER, KMOD_NUM, {13}, none},
    {"backspace", SDLK_BACKSPACE, 0, {8}, none},
    {"tab", SDLK_TAB, 0, {9}, none},
    {"shift_tab", SDLK_TAB, KMOD_LSHIFT, {0, 15}, none},
    {"escape", SDLK_ESCAPE, 0, {27}, none},
    {"ctrl_a", SDLK_a, KMOD_LCTRL, {1}, none},
    {"ctrl_z", SDLK_z, KMOD_RCTRL, {26}, none},
    {"ctrl_shift_c", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, {3}, none},
    {"plain_letter_comes_as_text", SDLK_i, 0, {}, none},
    {"space_comes_as_text", SDLK_SPACE, 0, {}, none},
    {"ctrl_alt_letter", SDLK_a, KMOD_LCTRL | KMOD_LALT, {}, none},
    {"up", SDLK_UP, 0, {0, 72}, none},
    {"down", SDLK_DOWN, 0, {0, 80}, none},
    {"left", SDLK_LEFT, 0, {0, 75}, none},
    {"right", SDLK_RIGHT, KMOD_LSHIFT, {0, 77}, none},
    {"home", SDLK_HOME, 0, {0, 71}, none},
    {"end", SDLK_END, 0, {0, 79}, none},
    {"page_up", SDLK_PAGEUP, 0, {0, 73}, none},
    {"page_down", SDLK_PAGEDOWN, 0, {0, 81}, none},
    {"insert", SDLK_INSERT, 0, {0, 82}, none},
    {"delete", SDLK_DELETE, 0, {0, 83}, none},
    {"f1", SDLK_F1, 0, {0, 59}, none},
    {"f5", SDLK_F5, 0, {0, 63}, none},
    {"f10", SDLK_F10, 0, {0, 68}, none},
    {"f11", SDLK_F11, 0, {0, 133}, none},
    {"f12", SDLK_F12, 0, {0, 134}, none},
    {"keypad_8_without_num_lock", SDLK_KP_8, 0, {0, 72}, none},
    {"keypad_period_without_num_lock", SDLK_KP_PERIOD, 0, {0, 83}, none},
    {"keypad_8_with_num_lock_comes_as_text", SDLK_KP_8, KMOD_NUM, {}, none},
    {"alt_enter_is_the_hosts", SDLK_RETURN, KMOD_LALT, {}, pc::HostKey::full_screen},
    {"alt_keypad_enter_is_the_hosts", SDLK_KP_ENTER, KMOD_RALT, {}, pc::HostKey::full_screen},
    {"print_screen_is_the_hosts", SDLK_PRINTSCREEN, 0, {}, pc::HostKey::screenshot},
    {"shift_print_screen_is_the_hosts", SDLK_PRINTSCREEN, KMOD_LSHIFT, {}, pc::HostKey::screenshot},
    {"ctrl_print_screen_records", SDLK_PRINTSCREEN, KMOD_LCTRL, {}, pc::HostKey::record},
    {"right_ctrl_print_screen_records", SDLK_PRINTSCREEN, KMOD_RCTRL, {}, pc::HostKey::record},
    // Desktops often keep PrintScreen: Ctrl+F5, and Ctrl+Shift+F5 or
    // Ctrl+Alt+F5, do the same.
    {"ctrl_f5_is_a_screenshot", SDLK_F5, KMOD_LCTRL, {}, pc::HostKey::screenshot},
    {"ctrl_alt_f5_records", SDLK_F5, KMOD_RCTRL | KMOD_LALT, {}, pc::HostKey::record},
    {"ctrl_shift_f5_records", SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT, {}, pc::HostKey::record},
};

// The names become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyPressed, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    const char* utf8;
    std::vector<int> codes;
};

void PrintTo(const TextCase& t, std::ostream* os) { *os << t.name; }

class TextTyped : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTyped, QueuesCharactersBelow256)
{
    pc::KeyQueue keys;
    pc::text_typed(GetParam().utf8, keys);
    EXPECT_EQ(drain(keys), GetParam().codes);
}

// A two-byte character is the lead's low five bits times 64 plus the next byte's low six: C3 A9 is
// 3 * 64 + 41 = 233, kept, and C4 8D is 4 * 64 + 13 = 269, dropped. Bad bytes must not take the
// good letter after them along. The split before "b" is needed, as a hex escape would otherwise
// take the b as another digit.
const TextCase text_cases[] = {
    {"letters", "iI k", {105, 73, 32, 107}},
    {"latin_1", "\xc3\xa9\xc3\xbf", {0xE9, 0xFF}},                   // é ÿ
    {"beyond_latin_1_dropped", "a\xc4\x8d" "b", {'a', 'b'}},          // č
    {"three_and_four_bytes_dropped", "\xe2\x82\xac" "x\xf0\x9f\x98\x80", {'x'}},  // € x 😀
    {"overlong_dropped", "\xc1\xa9" "z", {'z'}},                       // an overlong 'i'
    {"cut_short_dropped", "\xc3" "q", {'q'}},
    {"stray_continuation_dropped", "\x80\xbf" "w", {'w'}},
};

INSTANTIATE_TEST_SUITE_P(Text, TextTyped, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Not a plain shift by SDL's number, which is 1 for left, 2 for middle and 3 for right: right and
// middle change places. Other buttons give no bit.
TEST(ButtonBit, LeftRightMiddleAreBitsZeroOneTwo)
{
    EXPECT_EQ(pc::button_bit(SDL_BUTTON_LEFT), 1u);
    EXPECT_EQ(pc::button_bit(SDL_BUTTON_RIGHT), 2u);
    EXPECT_EQ(pc::button_bit(SDL_BUTTON_MIDDLE), 4u);
    EXPECT_EQ(pc::button_bit(SDL_BUTTON_X1), 0u);
}

// ---------------------------------------------------------------------------
// PNG pictures

// Every index 0..255 somewhere, in a pattern that shows a swap of rows or
// columns.
std::vector<unsigned char> test_frame()
{
    std::vector<unsigned char> frame(320 * 200);
    // Row 0 alone holds every index, as 7 is odd and 256 steps of it reach each value once. The
    // product x * y changes the step from row to row (7 + y), so no two rows are alike.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            frame[size_t(y) * 320 + size_t(x)] = (unsigned char)((x * 7 + y * 13 + x * y) & 0xFF);
    return frame;
}

TEST(FramePng, KeepsEveryIndexThePaletteAndTheAspect)
{
    flight::Scratch scratch;
    const std::vector<unsigned char> frame = test_frame();
    std::string why;
    // Not 0, so the check below proves that a successful write sets it.
    int error = -1;
    ASSERT_TRUE(pc::write_frame_png(scratch.file("f.png"), frame.data(), pc::Existing::replace, why, error))
        << why;
    EXPECT_EQ(error, 0);
    flight::Picture p;
    ASSERT_TRUE(flight::read_picture(scratch.file("f.png"), p, why)) << why;
    EXPECT_EQ(p.width, 320u);
    EXPECT_EQ(p.height, 200u);
    EXPECT_EQ(p.pixels, frame);
    // Asserted, not just expected, because the loop below reads up to entry 767.
    ASSERT_EQ(p.palette.size(), 768u);
    const pc::Rgb* vga = pc::vga_palette8();
    for (int i = 0; i < 256; i++)
        EXPECT_EQ((std::vector<int>{p.palette[i * 3], p.palette[i * 3 + 1], p.palette[i * 3 + 2]}),
                  (std::vector<int>{vga[i].r, vga[i].g, vga[i].b}))
            << "entry " << i;
    EXPECT_TRUE(p.has_aspect);
    EXPECT_EQ(p.aspect_x, 5u);
    EXPECT_EQ(p.aspect_y, 6u);
    EXPECT_EQ(p.aspect_unit, 0);
    // Only the picture is left: no temporary file.
    EXPECT_EQ(flight::list_directory(scratch.path()), std::vector<std::string>{"f.png"});
}

TEST(FramePng, KeepNeverReplacesAFileAndReplaceDoes)
{
    flight::Scratch scratch;
    scratch.write("taken.png", "someone else's");
    const std::vector<unsigned char> frame = test_frame();
    std::string why;
    // Starts as the value for success, so EEXIST can only come from the call.
    int error = 0;
    EXPECT_FALSE(pc::write_frame_png(scratch.file("taken.png"), frame.data(), pc::Existing::keep, why, error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(flight::read_file(scratch.file("taken.png")), "someone else's");
    EXPECT_EQ(flight::list_directory(scratch.path()), std::vector<std::string>{"taken.png"});

    // Same path and same frame; only the pc::Existing value differs from the refused call.
    EXPECT_TRUE(pc::write_frame_png(scratch.file("taken.png"), frame.data(), pc::Existing::replace, why, error))
        << why;
    flight::Picture p;
    EXPECT_TRUE(flight::read_picture(scratch.file("taken.png"), p, why)) << why;
    EXPECT_EQ(p.pixels, frame);
}

TEST(FramePng, FailureSaysWhereAndLeavesNothing)
{
    flight::Scratch scratch;
    const std::vector<unsigned char> frame = test_frame();
    std::string why;
    int error = 0;
    // The folder "missing" is never made, so the file cannot be created. The empty listing at the
    // end also shows that the call did not make the folder itself.
    const std::string path = scratch.file("missing/f.png");
    EXPECT_FALSE(pc::write_frame_png(path, frame.data(), pc::Existing::replace, why, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_TRUE(flight::list_directory(scratch.path()).empty());
}

}  // namespace
