// Choosing how to draw in a terminal: the questions asked, against fake
// terminals that answer as kitty, xterm (as a VT340 and as itself), VTE and
// old terminals do, and one that answers nothing; the setting's overrides;
// tmux and screen; keys typed while the terminal is asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/terminal/graphics_choice.h"
#include "pc/terminal/input/terminal_keys.h"

namespace {

using pc::Graphics;
using pc::GraphicsWish;
using pc::Multiplexer;

// How a fake terminal answers the questions (empty: it does not).
struct Answers {
    std::string attributes;  // primary device attributes, e.g. "?62;c"
    std::string kitty;       // the kitty graphics answer's message, e.g. "OK"
    int sgr_pixels = -1;     // DECRPM's value for mode 1016
    std::string text_area;   // CSI 14 t's answer, e.g. "4;680;800"
    std::string cell;        // CSI 16 t's answer, e.g. "6;17;8"
    int registers = 0;       // XTSMGRAPHICS: the registers it has after the question
    bool wrong_kitty_id = false;
};

const Answers kitty_terminal{"?62;c", "OK", 2, "4;680;800", "6;17;8", 0};
const Answers xterm_vt340{"?63;1;2;4;6;9;15;16;22;28c", "", 2, "", "", 256};
const Answers xterm{"?64;1;2;6;9;15;16;17;18;21;22;28c", "", 2, "", "", 0};
const Answers vte{"?65;1;9c", "", 0, "4;680;800", "6;17;8", 0};
const Answers vt100{"?1;2c", "", -1, "", "", 0};
const Answers silent{};

// The fake terminal's answers to questions, in order; anything it does not
// know is a test failure.
std::string answer(const Answers& a, const std::string& questions)
{
    std::string out;
    size_t i = 0;
    auto next = [&](const char* q) {
        const size_t n = std::char_traits<char>::length(q);
        if (questions.compare(i, n, q) != 0)
            return false;
        i += n;
        return true;
    };
    while (i < questions.size()) {
        if (questions.compare(i, 3, "\x1b_G") == 0) {
            const size_t end = questions.find("\x1b\\", i);
            EXPECT_NE(end, std::string::npos);
            EXPECT_NE(questions.find("a=q", i), std::string::npos);
            i = end + 2;
            if (!a.kitty.empty())
                out += std::string("\x1b_Gi=") + (a.wrong_kitty_id ? "7" : "31261") + ";" + a.kitty + "\x1b\\";
        } else if (next("\x1b[?1016$p")) {
            if (a.sgr_pixels >= 0)
                out += "\x1b[?1016;" + std::to_string(a.sgr_pixels) + "$y";
        } else if (next("\x1b[14t")) {
            if (!a.text_area.empty())
                out += "\x1b[" + a.text_area + "t";
        } else if (next("\x1b[16t")) {
            if (!a.cell.empty())
                out += "\x1b[" + a.cell + "t";
        } else if (next("\x1b[?1;3;256S")) {
            if (a.registers > 0)
                out += "\x1b[?1;0;" + std::to_string(a.registers) + "S";
        } else if (next("\x1b[c")) {
            out += a.attributes.empty() ? "" : "\x1b[" + a.attributes;
        } else {
            ADD_FAILURE() << "a question the fake terminal does not know at " << i;
            break;
        }
    }
    return out;
}

struct ProbeRun {
    pc::GraphicsChoice choice;
    std::string questions;  // everything asked
    std::string typed;      // what came through as keys
    long long done_at = -1; // ms after the start
};

// Runs the probe against the terminal, a millisecond at a time: the answers
// to each round's questions arrive latency_ms after them (byte by byte when
// split), the first round's with typed_before in front and typed_between
// just before the last of them (a terminal sends each answer whole, but keys
// may come between answers).
ProbeRun probe(const pc::GraphicsStart& start, const Answers& a, int latency_ms = 5, bool split = false,
          const std::string& typed_before = "", const std::string& typed_between = "")
{
    ProbeRun r;
    pc::GraphicsProbe p(start, 0);
    struct Arrival {
        long long at;
        std::string bytes;
    };
    std::vector<Arrival> arrivals;
    bool first_round = true;
    auto ask = [&](long long now) {
        const std::string q = p.take_questions();
        if (q.empty())
            return;
        r.questions += q;
        std::string answers = answer(a, q);
        if (first_round) {
            const size_t last = answers.rfind("\x1b[");
            if (last != std::string::npos)
                answers.insert(last, typed_between);
            answers = typed_before + answers;
            first_round = false;
        }
        arrivals.push_back({now + latency_ms, answers});
    };
    ask(0);
    for (long long now = 0; now <= 5000 && !p.done(); now++) {
        for (size_t i = 0; i < arrivals.size(); i++) {
            const Arrival in = arrivals[i];
            if (in.at != now)
                continue;
            if (split)
                for (unsigned char b : in.bytes)
                    p.feed(&b, 1, now, r.typed);
            else
                p.feed(reinterpret_cast<const unsigned char*>(in.bytes.data()), in.bytes.size(), now, r.typed);
        }
        p.tick(now);
        ask(now);
        if (p.done())
            r.done_at = now;
    }
    if (p.done() && r.done_at < 0)
        r.done_at = 0;  // chosen without asking
    p.finish(r.typed);
    r.choice = p.choice();
    return r;
}

pc::GraphicsStart start_with(GraphicsWish wish = GraphicsWish::automatic, Multiplexer m = Multiplexer::none,
                             bool can_ask = true, pc::PixelPane pane = {100, 40, 6, 13})
{
    pc::GraphicsStart s;
    s.wish = wish;
    s.multiplexer = m;
    s.can_ask = can_ask;
    s.pane = pane;
    return s;
}

}  // namespace

namespace {

struct ChoiceCase {
    const char* name;
    pc::GraphicsStart start;
    Answers answers;
    int latency_ms;
    Graphics graphics;
    bool pixel_mouse;
    bool passthrough;
    int cell_width, cell_height;  // as chosen
    int registers;
    const char* asked;            // the questions, in order (k: kitty, m: mode 1016, s: sizes, a: attributes, r: registers)
    long long done_by;            // the choice is made by then (ms)
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// The questions asked, as letters.
std::string asked(const std::string& q)
{
    std::string letters;
    for (size_t i = 0; i < q.size(); i++) {
        if (q.compare(i, 3, "\x1b_G") == 0)
            letters += 'k';
        else if (q.compare(i, 9, "\x1b[?1016$p") == 0)
            letters += 'm';
        else if (q.compare(i, 5, "\x1b[14t") == 0)
            letters += 's';
        else if (q.compare(i, 3, "\x1b[c") == 0)
            letters += 'a';
        else if (q.compare(i, 11, "\x1b[?1;3;256S") == 0)
            letters += 'r';
    }
    return letters;
}

class Choosing : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choosing, AsksOnceAndChooses)
{
    const ChoiceCase& c = GetParam();
    for (bool split : {false, true}) {
        const ProbeRun r = probe(c.start, c.answers, c.latency_ms, split);
        SCOPED_TRACE(split ? "answers byte by byte" : "answers whole");
        EXPECT_EQ(r.choice.graphics, c.graphics);
        EXPECT_EQ(r.choice.pixel_mouse, c.pixel_mouse);
        EXPECT_EQ(r.choice.tmux_passthrough, c.passthrough);
        EXPECT_EQ(r.choice.cell_width, c.cell_width);
        EXPECT_EQ(r.choice.cell_height, c.cell_height);
        EXPECT_EQ(r.choice.colour_registers, c.registers);
        EXPECT_EQ(asked(r.questions), c.asked);
        ASSERT_GE(r.done_at, 0) << "no choice made";
        EXPECT_LE(r.done_at, c.done_by);
        EXPECT_EQ(r.typed, "");  // every answer taken, none left as keys
    }
}

const pc::PixelPane no_pixels{100, 40, 0, 0};
const pc::PixelPane xterm_pane{100, 40, 6, 13};  // 604 x 524 from TIOCGWINSZ, its border included

INSTANTIATE_TEST_SUITE_P(
    Terminals, Choosing,
    ::testing::Values(
        // kitty: its graphics, its pointer in pixels, the cell as it answers.
        ChoiceCase{"kitty", start_with(), kitty_terminal, 5, Graphics::kitty, true, false, 8, 17, 0, "kmsa", 5},
        // xterm as a VT340: sixel, asked for 256 registers in a second round;
        // the cell from the pane's size (it answers no CSI t).
        ChoiceCase{"xterm_vt340", start_with(), xterm_vt340, 5, Graphics::sixel, true, false, 6, 13, 256, "kmsara", 10},
        ChoiceCase{"xterm", start_with(), xterm, 5, Graphics::braille, true, false, 6, 13, 0, "kmsa", 5},
        ChoiceCase{"vte", start_with(), vte, 5, Graphics::braille, false, false, 8, 17, 0, "kmsa", 5},
        ChoiceCase{"vt100", start_with(), vt100, 5, Graphics::braille, false, false, 6, 13, 0, "kmsa", 5},
        // 14 among the attributes is no 4.
        ChoiceCase{"attribute_14_is_no_sixel", start_with(), Answers{"?62;14;22c", "", -1, "", "", 0}, 5,
                   Graphics::braille, false, false, 6, 13, 0, "kmsa", 5},
        // A terminal that answers nothing: Braille, once the time is up.
        ChoiceCase{"silent", start_with(), silent, 5, Graphics::braille, false, false, 6, 13, 0, "kmsa",
                   pc::graphics_answer_ms},
        // Answers over a slow link, within the time.
        ChoiceCase{"slow_kitty", start_with(), kitty_terminal, 350, Graphics::kitty, true, false, 8, 17, 0, "kmsa", 350},
        // Answers too late: Braille, and the answers are left to the keys'
        // decoder, which drops them.
        ChoiceCase{"too_slow_kitty", start_with(), kitty_terminal, 450, Graphics::braille, false, false, 6, 13, 0,
                   "kmsa", pc::graphics_answer_ms},
        ChoiceCase{"kitty_error", start_with(), Answers{"?62;c", "ENOTSUPPORTED:no", 2, "", "", 0}, 5,
                   Graphics::braille, true, false, 6, 13, 0, "kmsa", 5},
        ChoiceCase{"kitty_answer_for_another_image", start_with(),
                   Answers{"?62;c", "OK", 2, "", "", 0, true}, 5, Graphics::braille, true, false, 6, 13, 0, "kmsa", 5},
        // A sixel terminal that does not take the register question.
        ChoiceCase{"sixel_without_registers", start_with(), Answers{"?62;4c", "", -1, "", "", 0}, 5,
                   Graphics::sixel, false, false, 6, 13, 0, "kmsara", 10},
        // No pixels in the pane's size: the cell from CSI 14 t over the
        // cells, or none at all and Braille.
        ChoiceCase{"kitty_cell_from_text_area", start_with(GraphicsWish::automatic, Multiplexer::none, true, no_pixels),
                   Answers{"?62;c", "OK", 2, "4;680;800", "", 0}, 5, Graphics::kitty, true, false, 8, 17, 0, "kmsa", 5},
        ChoiceCase{"kitty_without_pixels", start_with(GraphicsWish::automatic, Multiplexer::none, true, no_pixels),
                   Answers{"?62;c", "OK", 2, "", "", 0}, 5, Graphics::braille, false, false, 0, 0, 0, "kmsa", 5},
        // The setting: Braille even in kitty (not asked about its graphics).
        ChoiceCase{"braille_asked_for", start_with(GraphicsWish::braille), kitty_terminal, 5, Graphics::braille, true,
                   false, 8, 17, 0, "msa", 5},
        ChoiceCase{"sixel_on_a_silent_terminal", start_with(GraphicsWish::sixel), silent, 5, Graphics::sixel, false,
                   false, 6, 13, 0, "msa", pc::graphics_answer_ms},
        ChoiceCase{"kitty_asked_for_in_xterm", start_with(GraphicsWish::kitty), xterm_vt340, 5, Graphics::kitty, true,
                   false, 6, 13, 0, "kmsa", 5},
        // tmux and screen: nothing asked (the answers would be theirs);
        // pictures only when asked for, and then through tmux's passthrough.
        ChoiceCase{"tmux", start_with(GraphicsWish::automatic, Multiplexer::tmux), kitty_terminal, 5,
                   Graphics::braille, false, false, 6, 13, 0, "", 0},
        ChoiceCase{"tmux_sixel_passthrough", start_with(GraphicsWish::sixel, Multiplexer::tmux), xterm_vt340, 5,
                   Graphics::sixel, false, true, 6, 13, 0, "", 0},
        ChoiceCase{"tmux_kitty_passthrough", start_with(GraphicsWish::kitty, Multiplexer::tmux), kitty_terminal, 5,
                   Graphics::kitty, false, true, 6, 13, 0, "", 0},
        ChoiceCase{"screen_has_no_passthrough", start_with(GraphicsWish::kitty, Multiplexer::screen), kitty_terminal,
                   5, Graphics::braille, false, false, 6, 13, 0, "", 0},
        // Keys piped in: the terminal is not asked.
        ChoiceCase{"input_not_the_terminal", start_with(GraphicsWish::automatic, Multiplexer::none, false),
                   kitty_terminal, 5, Graphics::braille, false, false, 6, 13, 0, "", 0},
        ChoiceCase{"input_not_the_terminal_kitty_asked_for", start_with(GraphicsWish::kitty, Multiplexer::none, false),
                   kitty_terminal, 5, Graphics::kitty, false, false, 6, 13, 0, "", 0}));

TEST(Choosing, KeysTypedMeanwhileComeThroughInOrder)
{
    const ProbeRun r = probe(start_with(), kitty_terminal, 5, true, "i", "\x1b[Ak");
    EXPECT_EQ(r.choice.graphics, Graphics::kitty);
    EXPECT_EQ(r.typed, "i\x1b[Ak");
    // A mouse report and a lone Esc typed while asking, too.
    const ProbeRun m = probe(start_with(), xterm, 5, false, "\x1b[<35;10;5M", "\x1b");
    EXPECT_EQ(m.choice.graphics, Graphics::braille);
    EXPECT_TRUE(m.choice.pixel_mouse);
    EXPECT_EQ(m.typed.substr(0, 11), "\x1b[<35;10;5M");
    EXPECT_NE(m.typed.find('\x1b', 11), std::string::npos);
}

TEST(Choosing, SettingValues)
{
    struct Value {
        const char* text;
        bool usable;
        GraphicsWish wish;
    };
    const Value values[] = {{"", true, GraphicsWish::automatic},     {"auto", true, GraphicsWish::automatic},
                            {"sixel", true, GraphicsWish::sixel},    {"kitty", true, GraphicsWish::kitty},
                            {"braille", true, GraphicsWish::braille}, {"Sixel", false, GraphicsWish::automatic},
                            {"iterm", false, GraphicsWish::automatic}};
    for (const Value& v : values) {
        GraphicsWish w = GraphicsWish::automatic;
        EXPECT_EQ(pc::parse_graphics_wish(v.text, w), v.usable) << v.text;
        EXPECT_EQ(w, v.wish) << v.text;
    }
}

TEST(Choosing, Multiplexers)
{
    EXPECT_EQ(pc::multiplexer_of(nullptr, "xterm-256color"), Multiplexer::none);
    EXPECT_EQ(pc::multiplexer_of("", "xterm-kitty"), Multiplexer::none);
    EXPECT_EQ(pc::multiplexer_of("/tmp/tmux-1000/default,1,0", "screen-256color"), Multiplexer::tmux);
    EXPECT_EQ(pc::multiplexer_of(nullptr, "tmux-256color"), Multiplexer::tmux);
    EXPECT_EQ(pc::multiplexer_of(nullptr, "screen.xterm-256color"), Multiplexer::screen);
    EXPECT_EQ(pc::multiplexer_of(nullptr, nullptr), Multiplexer::none);
}

TEST(Choosing, TmuxPassthroughDoublesEveryEscape)
{
    std::string out;
    pc::wrap_for_tmux("\x1b_Ga=d\x1b\\", out);
    EXPECT_EQ(out, "\x1bPtmux;\x1b\x1b_Ga=d\x1b\x1b\\\x1b\\");
}

}  // namespace

namespace {

// What the key decoder makes of the terminal's bytes once the probe is done:
// the probe's typed, then what came after the deadline.
std::vector<int> keys_after_the_probe(const std::string& inside, const std::string& after)
{
    pc::GraphicsProbe p(start_with(), 0);
    p.take_questions();
    std::string typed;
    p.feed(reinterpret_cast<const unsigned char*>(inside.data()), inside.size(), 5, typed);
    for (long long now = 5; !p.done(); now++)
        p.tick(now);
    p.finish(typed);
    pc::TerminalKeys decoder;
    pc::KeyQueue q;
    for (unsigned char b : typed + after)
        decoder.feed(b, q);
    decoder.flush(q);  // the decoder's wait, with nothing more to come
    std::vector<int> codes;
    while (!q.empty())
        codes.push_back(q.pop());
    return codes;
}

struct CutCase {
    const char* name;
    std::string inside, after;  // the bytes before and after the deadline
    std::vector<int> codes;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutByTheDeadline : public ::testing::TestWithParam<CutCase> {};

// An answer the deadline cuts is read to its end by the key decoder, and is
// no key (its ESC \ read as Esc would end the flight); an Esc typed within
// or after half an answer is still an Esc; a key cut is still that key.
TEST_P(CutByTheDeadline, IsReadOnToItsEnd)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(keys_after_the_probe(c.inside, c.after), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CutByTheDeadline,
    ::testing::Values(CutCase{"kitty_answer_ends_late", "\x1b_Gi=31261;OK", "\x1b\\i", {'i'}},
                      CutCase{"kitty_answer_between_its_last_two_bytes", "\x1b_Gi=31261;OK\x1b", "\\i", {'i'}},
                      CutCase{"kitty_answer_ends_late_byte_by_byte", "\x1b_Gi=31", "261;OK\x1b\\ ", {' '}},
                      CutCase{"esc_within_half_an_answer", "\x1b_Gi=31261;O\x1b", "", {27}},
                      CutCase{"esc_after_half_an_answer", "\x1b_Gi=31261;O", "\x1b", {27}},
                      CutCase{"esc_then_a_key_after_half_an_answer", "\x1b_Gi=3", "\x1bk", {27, 'k'}},
                      CutCase{"key_cut_by_the_deadline", "\x1b[1;5", "C", {0, 77}},
                      CutCase{"lone_esc_at_the_deadline", "\x1b", "", {27}},
                      // Too long to be a key in the probe, too long in the decoder.
                      CutCase{"sequence_too_long_cut_by_the_deadline",
                              "\x1b[" + std::string(pc::escape_cut_off, '0'), "1~z", {'z'}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
