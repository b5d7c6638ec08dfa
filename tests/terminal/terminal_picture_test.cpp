// The picture as the terminal display drives it: the encoder chosen, its
// text wrapped for tmux's passthrough, and what takes it away on the way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/pixels/terminal_picture.h"
#include "terminal/kitty_decoder.h"
#include "terminal/pixel_screen.h"
#include "terminal/sixel_decoder.h"

namespace {

// A way of showing the picture and the exact bytes that must take it away.
struct RemovalCase {
    const char* name;
    pc::Graphics graphics;
    // Decides the sixel removal: with 0 nothing is sent, with 256 the reset sequence is.
    int registers;
    bool tmux;
    std::string removal;
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class PictureRemoval : public ::testing::TestWithParam<RemovalCase> {};

// No pane is set and no frame drawn before asking, so the removal text must follow from the choice
// alone.
TEST_P(PictureRemoval, TakesThePictureAway)
{
    const RemovalCase& c = GetParam();
    pc::GraphicsChoice choice;
    choice.graphics = c.graphics;
    choice.colour_registers = c.registers;
    choice.tmux_passthrough = c.tmux;
    const pc::TerminalPicture picture(choice, pc::vga_palette8());
    EXPECT_EQ(picture.removal(), c.removal);
}

// Through tmux the kitty command keeps its bytes, but each of its two ESCs is doubled and the
// whole gets one wrapper around it.
INSTANTIATE_TEST_SUITE_P(
    Ways, PictureRemoval,
    ::testing::Values(RemovalCase{"kitty", pc::Graphics::kitty, 0, false, "\x1b_Ga=d,d=I,i=31262,q=2\x1b\\"},
                      RemovalCase{"kitty_through_tmux", pc::Graphics::kitty, 0, true,
                                  "\x1bPtmux;\x1b\x1b_Ga=d,d=I,i=31262,q=2\x1b\x1b\\\x1b\\"},
                      // Sixel pictures go with the screen; registers asked
                      // for are set back.
                      RemovalCase{"sixel", pc::Graphics::sixel, 0, false, ""},
                      RemovalCase{"sixel_with_registers", pc::Graphics::sixel, 256, false, "\x1b[?1;2S"}),
    [](const auto& info) { return std::string(info.param.name); });

// Undoes tmux's wrapping: what the terminal outside gets.
std::string unwrapped(const std::string& text)
{
    const std::string begin = "\x1bPtmux;", end = "\x1b\\";
    EXPECT_EQ(text.compare(0, begin.size(), begin), 0);
    // The wrapper's own closing ESC is single, so it is checked and cut off here, before the loop
    // that demands pairs.
    EXPECT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0);
    std::string inner = text.substr(begin.size(), text.size() - begin.size() - end.size()), out;
    for (size_t i = 0; i < inner.size(); i++) {
        if (inner[i] == '\x1b') {
            // An ESC as the last byte fails here too: indexing a string at its size gives a null
            // character, not an ESC.
            EXPECT_EQ(inner[i + 1], '\x1b') << "a lone ESC inside the passthrough at " << i;
            i++;
        }
        out += inner[i];
    }
    return out;
}

TEST(TerminalPicture, ThroughTmuxTheFrameIsWrappedWhole)
{
    const std::vector<unsigned char> frame = picture_test::known_frame();
    for (pc::Graphics g : {pc::Graphics::sixel, pc::Graphics::kitty}) {
        pc::GraphicsChoice choice;
        choice.graphics = g;
        choice.tmux_passthrough = true;
        pc::TerminalPicture picture(choice, pc::vga_palette8());
        // The same four numbers go to the decoders below, so that encoder and terminal agree on
        // the pane's size.
        picture.set_pane(pc::PixelPane{100, 40, 8, 16});
        std::string text, why;
        picture.update(frame.data(), pc::FrameRows(), text);
        const std::string inner = unwrapped(text);
        if (g == pc::Graphics::sixel) {
            picture_test::SixelTerminal t(100, 40, 8, 16);
            EXPECT_TRUE(t.run(inner, why)) << why;
            EXPECT_EQ(t.images.size(), 1u);
        } else {
            picture_test::KittyTerminal t(100, 40, 8, 16);
            EXPECT_TRUE(t.run(inner, why)) << why;
            EXPECT_EQ(t.images.size(), 1u);
        }
        // Nothing changed: nothing at all, not even an empty wrapping.
        text.clear();
        // It has to be the same picture object and the same frame, since the object remembers what
        // it last sent. An empty wrapping would still be 9 bytes, 7 to open and 2 to close.
        picture.update(frame.data(), pc::FrameRows(), text);
        EXPECT_EQ(text, "");
    }
}

}  // namespace
