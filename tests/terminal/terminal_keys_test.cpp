// The key queue and the decoder of terminal input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal/input/terminal_keys.h"

namespace {

struct Decoded {
    std::vector<int> codes;
    std::vector<pc::TerminalMouse> mice;
};

void keep_mouse(void* context, const pc::TerminalMouse& m) { static_cast<Decoded*>(context)->mice.push_back(m); }

Decoded decode(const std::string& bytes, bool flush = false)
{
    Decoded d;
    pc::TerminalKeys decoder;
    decoder.on_mouse(keep_mouse, &d);
    pc::KeyQueue q;
    for (unsigned char b : bytes)
        decoder.feed(b, q);
    if (flush)
        decoder.flush(q);
    while (!q.empty())
        d.codes.push_back(q.pop());
    return d;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    bool flush;
    std::vector<int> codes;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, GivesTheCodesADosProgramReads)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(decode(c.bytes, c.flush).codes, c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalKeys,
    ::testing::Values(
        KeyCase{"letters", "iI k", false, {'i', 'I', ' ', 'k'}},
        KeyCase{"enter_backspace_tab_ctrl", "\r\x7f\t\x01\x1a", false, {13, 8, 9, 1, 26}},
        KeyCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", false, {0, 72, 0, 80, 0, 77, 0, 75}},
        KeyCase{"application_arrows_and_f1_f4", "\x1bOA\x1bOP\x1bOS", false, {0, 72, 0, 59, 0, 62}},
        KeyCase{"editing_keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[H\x1b[F", false,
                {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
        KeyCase{"function_keys", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", false,
                {0, 63, 0, 64, 0, 68, 0, 133, 0, 134}},
        KeyCase{"modified_arrow", "\x1b[1;5C", false, {0, 77}},
        // rxvt's Ctrl and Ctrl+Shift forms: CSI n ^ and CSI n @.
        KeyCase{"rxvt_control_forms", "\x1b[5^\x1b[3@\x1b[18^\x1b[2;3^", false, {0, 73, 0, 83, 0, 65, 0, 82}},
        KeyCase{"linux_console_f1", "\x1b[[A", false, {0, 59}},
        KeyCase{"lone_escape_after_the_wait", "\x1b", true, {27}},
        KeyCase{"escape_not_yet_told_apart", "\x1b", false, {}},
        KeyCase{"escape_then_arrow", "\x1b\x1b[A", false, {27, 0, 72}},
        KeyCase{"alt_letter_is_escape_and_letter", "\x1bx", false, {27, 'x'}},
        KeyCase{"cut_sequence_loses_nothing", "\x1b[1", true, {27, '[', '1'}},
        KeyCase{"control_byte_cuts_a_sequence", "\x1b[1\x01i", false, {1, 'i'}},
        KeyCase{"unknown_sequence_dropped", "\x1b[99~a\x1b[?1;2c", false, {'a'}},
        KeyCase{"latin1_letter", "\xc3\xa9", false, {0xE9}},
        KeyCase{"wide_character_dropped", "\xe2\x82\xac" "a", false, {'a'}},
        KeyCase{"broken_utf8_keeps_the_next_key", "\xc3i", false, {'i'}},
        KeyCase{"overlong_sequence_dropped", "\x1b[" + std::string(100, '1') + "~z", false, {'z'}},
        // Up to its final byte a sequence may be as long as the cut-off,
        // counted from its Esc; one byte more and it is no key.
        KeyCase{"sequence_as_long_as_the_cut_off", "\x1b[" + std::string(pc::escape_cut_off - 3, '0') + "1~", false,
                {0, 71}},
        KeyCase{"sequence_beyond_the_cut_off", "\x1b[" + std::string(pc::escape_cut_off - 2, '0') + "1~z", false, {'z'}},
        KeyCase{"sequence_beyond_the_cut_off_cut_short", "\x1b[" + std::string(pc::escape_cut_off, '0'), true, {}},
        // The terminal's answers to the display's questions, come too late
        // for it: none is a key (the Esc in each would end the flight).
        KeyCase{"late_device_attributes", "i\x1b[?63;1;2;4;6;9;15;16;22;28ck", false, {'i', 'k'}},
        KeyCase{"late_mode_report", "\x1b[?1016;2$yi", false, {'i'}},
        KeyCase{"late_sizes", "\x1b[4;680;800t\x1b[6;17;8ti", false, {'i'}},
        KeyCase{"late_colour_registers", "\x1b[?1;0;256Si", false, {'i'}},
        KeyCase{"late_kitty_graphics_answer", "\x1b_Gi=31261;OK\x1b\\i", false, {'i'}},
        KeyCase{"late_kitty_graphics_error", "\x1b_Gi=31261;ENOTSUPPORTED:no\x1b\\ \x1b[A", false, {' ', 0, 72}},
        KeyCase{"kitty_answer_cut_by_a_key_sequence", "\x1b_Gi=1;OK\x1b[A", false, {0, 72}},
        KeyCase{"kitty_answer_cut_short_is_no_key", "\x1b_Gi=1;O", true, {}},
        // Esc and '_' typed are still Esc and '_' (Alt+_).
        KeyCase{"alt_underscore", "\x1b_x", false, {27, '_', 'x'}},
        KeyCase{"alt_underscore_alone", "\x1b_", true, {27, '_'}},
        // An Esc pressed while a sequence is only half received counts; what
        // came before it is let go as the wait would let it go.
        KeyCase{"esc_after_half_an_ss3_key", "\x1bO\x1b", true, {27, 'O', 27}},
        KeyCase{"esc_after_half_a_csi_key", "\x1b[1;\x1b", true, {27, '[', '1', ';', 27}},
        KeyCase{"esc_after_half_a_linux_function_key", "\x1b[[\x1b", true, {27, '[', '[', 27}},
        KeyCase{"esc_after_half_a_mouse_report", "\x1b[<0;5\x1b", true, {27}},
        KeyCase{"esc_after_half_a_kitty_answer", "\x1b_Gi=1;O\x1b", true, {27}},
        KeyCase{"esc_after_half_an_ss3_key_then_a_key", "\x1bO\x1bi", false, {27, 'O', 27, 'i'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalMouse, SgrReportsReachTheSinkAndNoKeys)
{
    const Decoded d = decode("\x1b[<0;10;5M\x1b[<35;11;6M\x1b[<2;1;1m\x1b[<1;2Mq");
    EXPECT_EQ(d.codes, std::vector<int>{'q'});
    ASSERT_EQ(d.mice.size(), 3u);
    EXPECT_EQ(d.mice[0].button, 0);
    EXPECT_EQ(d.mice[0].column, 10);
    EXPECT_EQ(d.mice[0].row, 5);
    EXPECT_FALSE(d.mice[0].release);
    EXPECT_EQ(d.mice[1].button, 35);
    EXPECT_TRUE(d.mice[2].release);
}

TEST(TerminalMouse, AReportCutShortIsDroppedNotTypedAndAWholeOneStillArrives)
{
    // The report's first half came, then nothing within the wait: the
    // bytes are no keys (an Esc among them would end the flight).
    Decoded d;
    pc::TerminalKeys decoder;
    decoder.on_mouse(keep_mouse, &d);
    pc::KeyQueue q;
    for (unsigned char b : std::string("\x1b[<35;1"))
        decoder.feed(b, q);
    EXPECT_EQ(decoder.wait_ms(), 500);
    decoder.flush(q);
    EXPECT_TRUE(q.empty());
    for (unsigned char b : std::string("\x1b[<35;12;7M"))
        decoder.feed(b, q);
    ASSERT_EQ(d.mice.size(), 1u);
    EXPECT_EQ(d.mice[0].column, 12);
    // A lone Esc is told apart quickly.
    decoder.feed(27, q);
    EXPECT_EQ(decoder.wait_ms(), 50);
}

void keep_host_key(void* context, pc::HostKey k) { static_cast<std::vector<pc::HostKey>*>(context)->push_back(k); }

// A terminal sends no PrintScreen: Ctrl+F5, and Ctrl+F6, Ctrl+Shift+F5 or
// Ctrl+Alt+F5, are the host's keys there, as in the window (rxvt says Ctrl
// with CSI n ^, Ctrl+Shift with CSI n @). F5 with Shift or Alt alone is
// still F5, and F6 alone is F6.
TEST(TerminalKeysHost, CtrlF5AndCtrlF6OrCtrlShiftOrAltF5GoToTheHost)
{
    std::vector<pc::HostKey> host;
    pc::TerminalKeys decoder;
    decoder.on_host_key(keep_host_key, &host);
    pc::KeyQueue q;
    for (unsigned char b : std::string("\x1b[15;5~\x1b[15;7~\x1b[15;2~\x1b[15;3~\x1b[15;8~\x1b[15;6~"
                                         "\x1b[15^\x1b[15@\x1b[15;3^\x1b[17;5~\x1b[17^\x1b[17~"))
        decoder.feed(b, q);
    EXPECT_EQ(host, (std::vector<pc::HostKey>{pc::HostKey::screenshot, pc::HostKey::record, pc::HostKey::record,
                                              pc::HostKey::record, pc::HostKey::screenshot, pc::HostKey::record,
                                              pc::HostKey::record, pc::HostKey::record, pc::HostKey::record}));
    std::vector<int> codes;
    while (!q.empty())
        codes.push_back(q.pop());
    EXPECT_EQ(codes, (std::vector<int>{0, 63, 0, 63, 0, 64}));
}

TEST(KeyQueue, KeepsOrderAndDropsWhenFull)
{
    pc::KeyQueue q;
    for (int i = 0; i < pc::KeyQueue::capacity + 10; i++)
        q.push(uint8_t(i));
    EXPECT_EQ(q.size(), pc::KeyQueue::capacity);
    for (int i = 0; i < pc::KeyQueue::capacity; i++)
        ASSERT_EQ(q.pop(), i % 256);
    EXPECT_TRUE(q.empty());
    // An extended key is never split by a full queue.
    for (int i = 0; i < pc::KeyQueue::capacity - 1; i++)
        q.push('a');
    q.push_extended(72);
    EXPECT_EQ(q.size(), pc::KeyQueue::capacity - 1);
}

}  // namespace
