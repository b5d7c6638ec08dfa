// The notice's text as the terminal is given it: nothing in it can steer the
// terminal, and a text too long keeps its start and its end.
#include <gtest/gtest.h>

#include "pc/terminal/terminal_notice.h"

namespace {

struct SafeCase {
    const char* name;
    std::string text;
    bool utf8;
    int columns;
    std::string shown;
};

class TerminalSafe : public ::testing::TestWithParam<SafeCase> {};

TEST_P(TerminalSafe, ShowsControlsAsQuestionMarksAndShortensInTheMiddle)
{
    const SafeCase& c = GetParam();
    EXPECT_EQ(pc::terminal_safe(c.text, c.utf8, c.columns), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalSafe,
    ::testing::Values(
        SafeCase{"plain", "saved /tmp/talvex0001.png", true, 80, "saved /tmp/talvex0001.png"},
        SafeCase{"c0_and_del", "saved /a\x1b]2;x\x07\x7f/b", true, 80, "saved /a?]2;x??/b"},
        SafeCase{"c1_in_utf8", "/a\xc2\x9b" "1m/\xc4\x9b", true, 80, "/a?1m/\xc4\x9b"},
        SafeCase{"raw_c1_and_cut_utf8", "/a\x9b" "1m\xc4", true, 80, "/a?1m?"},
        SafeCase{"overlong_c1", "/a\xe0\x82\x9b" "1m", true, 80, "/a???1m"},
        SafeCase{"no_utf8_locale", "/m\xc4\x9bsto", false, 80, "/m??sto"},
        SafeCase{"too_long", "saved /home/user/Pictures/talvex/talvex0001.png", true, 20, "saved /h...x0001.png"},
        SafeCase{"too_long_utf8", "\xc4\x9b\xc4\x9b\xc4\x9b\xc4\x9b\xc4\x9b\xc4\x9b", true, 5, "\xc4\x9b...\xc4\x9b"}),
    [](const ::testing::TestParamInfo<SafeCase>& info) { return info.param.name; });

TEST(NoticeOnRow, WritesOnTheRowAndPutsTheCursorAndColoursBack)
{
    const std::string on = pc::notice_on_row("saved \x1b[2J", 24, 40, true, "\x1b[48;5;16m");
    EXPECT_EQ(on, "\x1b" "7\x1b[24;1H\x1b[0m\x1b[48;5;16m\x1b[2K\x1b[1m saved ?[2J\x1b[0m\x1b" "8");
    EXPECT_EQ(pc::notice_on_row("", 24, 40, true, ""), "\x1b" "7\x1b[24;1H\x1b[0m\x1b[2K\x1b[0m\x1b" "8");
    // At most a column short of the row, with the space before it.
    const std::string long_text(100, 'x');
    const std::string shown = pc::notice_on_row(long_text, 3, 40, true, "");
    EXPECT_NE(shown.find(" " + std::string(17, 'x') + "..." + std::string(18, 'x') + "\x1b[0m"), std::string::npos);
    EXPECT_EQ(pc::terminal_title("talvex - \x07", true), "\x1b]2;talvex - ?\x1b\\");
}

}  // namespace
