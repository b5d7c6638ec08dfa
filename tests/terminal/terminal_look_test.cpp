// What the terminal is taken to show, from NO_COLOR, COLORTERM, TERM and the
// locale: the colours of the Braille picture, and Braille or ASCII dots.
#include <gtest/gtest.h>

#include "pc/terminal/braille/terminal_look.h"

namespace {

using pc::ColourDepth;
using pc::Glyphs;

// One environment and the look expected from it. The rows are positional initialisers, so
// reordering the fields would silently swap the three strings.
struct LookCase {
    // Becomes the end of the test's name too, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Null is a variable that is not set. An empty string must count the same, while "1" and "yes"
    // both turn colour off.
    const char* no_color;
    const char* colorterm;
    const char* term;
    // False forces ASCII dots; true is not enough for Braille, as "linux" with a UTF-8 locale
    // still expects ASCII.
    bool utf8;
    pc::TerminalLook look;
};

// GoogleTest finds this by the argument's namespace; without it a failure would dump the struct's
// bytes.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

// Shares its name with pc::TerminalLook, so the result type needs its pc:: inside the tests.
class TerminalLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(TerminalLook, IsWhatTheTerminalCanShow)
{
    const LookCase& c = GetParam();
    const pc::TerminalLook look = pc::terminal_look(c.no_color, c.colorterm, c.term, c.utf8);
    // Depth and glyphs are checked apart, so one wrong answer doesn't hide the other; as ints they
    // print as readable numbers.
    EXPECT_EQ(int(look.depth), int(c.look.depth));
    EXPECT_EQ(int(look.glyphs), int(c.look.glyphs));
}

// The rows fix the precedence: NO_COLOR beats COLORTERM, which beats TERM. "24bit" with plain
// "xterm" gives direct colour, but NO_COLOR "yes" with "truecolor" and "xterm-direct" gives none.
INSTANTIATE_TEST_SUITE_P(
    Environments, TerminalLook,
    ::testing::Values(
        LookCase{"xterm_256color", nullptr, nullptr, "xterm-256color", true, {ColourDepth::xterm256, Glyphs::braille}},
        LookCase{"tmux_pane", nullptr, nullptr, "screen", true, {ColourDepth::xterm256, Glyphs::braille}},
        LookCase{"no_term", nullptr, nullptr, nullptr, true, {ColourDepth::xterm256, Glyphs::braille}},
        LookCase{"truecolor", nullptr, "truecolor", "xterm-256color", true, {ColourDepth::direct, Glyphs::braille}},
        LookCase{"24bit", nullptr, "24bit", "xterm", true, {ColourDepth::direct, Glyphs::braille}},
        LookCase{"term_direct", nullptr, nullptr, "xterm-direct", true, {ColourDepth::direct, Glyphs::braille}},
        LookCase{"linux_console", nullptr, nullptr, "linux", true, {ColourDepth::ansi16, Glyphs::ascii}},
        LookCase{"vt100", nullptr, nullptr, "vt100", true, {ColourDepth::ansi16, Glyphs::ascii}},
        LookCase{"vt220_8bit", nullptr, nullptr, "vt220-8bit", true, {ColourDepth::ansi16, Glyphs::ascii}},
        LookCase{"freebsd_console", nullptr, nullptr, "cons25", true, {ColourDepth::ansi16, Glyphs::ascii}},
        LookCase{"ansi", nullptr, nullptr, "ansi", true, {ColourDepth::ansi16, Glyphs::ascii}},
        LookCase{"xterm_16color", nullptr, nullptr, "xterm-16color", true, {ColourDepth::ansi16, Glyphs::braille}},
        LookCase{"monochrome", nullptr, nullptr, "xterm-mono", true, {ColourDepth::none, Glyphs::braille}},
        LookCase{"vt_like_but_not_a_vt", nullptr, nullptr, "vte-256color", true, {ColourDepth::xterm256, Glyphs::braille}},
        // NO_COLOR: no colour, whatever the terminal has; the dots stay.
        LookCase{"no_color", "1", nullptr, "xterm-256color", true, {ColourDepth::none, Glyphs::braille}},
        LookCase{"no_color_over_truecolor", "yes", "truecolor", "xterm-direct", true, {ColourDepth::none, Glyphs::braille}},
        LookCase{"no_color_empty_is_not_set", "", nullptr, "xterm-256color", true, {ColourDepth::xterm256, Glyphs::braille}},
        // A locale that is not UTF-8: ASCII dots, the colours as the terminal has them.
        LookCase{"latin1_locale", nullptr, nullptr, "xterm-256color", false, {ColourDepth::xterm256, Glyphs::ascii}},
        LookCase{"c_locale_truecolor", nullptr, "truecolor", "xterm-256color", false, {ColourDepth::direct, Glyphs::ascii}},
        LookCase{"c_locale_no_color", "1", nullptr, "linux", false, {ColourDepth::none, Glyphs::ascii}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
