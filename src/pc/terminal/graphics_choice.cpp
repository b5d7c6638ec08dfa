#include "pc/terminal/graphics_choice.h"

#include <cstdio>
#include <cstring>

namespace pc {

namespace {

constexpr char esc = 27;

// The questions. The kitty graphics protocol's own (a=q: could an image of
// one pixel be shown? answered only by terminals that know it); DECRQM for
// mode 1016, SGR-Pixels mouse reports; the text area and a cell in pixels
// (CSI 14 t, CSI 16 t). Primary device attributes last: every terminal
// answers them, and answers come in the order asked, so their answer ends
// the round.
static_assert(kitty_query_id == 31261, "the question below names its image by that number");
constexpr char kitty_question[] = "\x1b_Gi=31261,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char common_questions[] = "\x1b[?1016$p\x1b[14t\x1b[16t\x1b[c";
// For sixel: 256 colour registers (XTSMGRAPHICS; the answer says how many
// the terminal has), and the attributes again to end the round.
constexpr char register_questions[] = "\x1b[?1;3;256S\x1b[c";

bool starts_with(const char* text, const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Whether one of the fields of text, split at separator, is value.
bool has_field(std::string_view text, char separator, std::string_view value)
{
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (text.substr(start, end - start) == value)
            return true;
        start = end + 1;
    }
    return false;
}

// The numbers of a control sequence's parameters ("64;1;4"); at most max.
int numbers_of(std::string_view text, int* out, int max)
{
    int count = 0;
    long value = 0;
    bool any = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 1000000)
                value = 1000000;
            any = true;
        } else if (c == ';') {
            if (count < max)
                out[count] = int(value);
            count++;
            value = 0;
            any = true;
        } else {
            break;
        }
    }
    if (any) {
        if (count < max)
            out[count] = int(value);
        count++;
    }
    return count < max ? count : max;
}

}  // namespace

bool parse_graphics_wish(const char* value, GraphicsWish& wish)
{
    struct Word {
        const char* name;
        GraphicsWish wish;
    };
    static const Word words[] = {{"", GraphicsWish::automatic},
                                 {"auto", GraphicsWish::automatic},
                                 {"braille", GraphicsWish::braille},
                                 {"sixel", GraphicsWish::sixel},
                                 {"kitty", GraphicsWish::kitty}};
    if (!value)
        value = "";
    for (const Word& w : words)
        if (std::strcmp(value, w.name) == 0) {
            wish = w.wish;
            return true;
        }
    return false;
}

Multiplexer multiplexer_of(const char* tmux_variable, const char* term)
{
    if ((tmux_variable && *tmux_variable) || starts_with(term, "tmux"))
        return Multiplexer::tmux;
    if (starts_with(term, "screen"))
        return Multiplexer::screen;
    return Multiplexer::none;
}

GraphicsProbe::GraphicsProbe(const GraphicsStart& start, long long now_ms) : start_(start)
{
    // Through a multiplexer the answers would be the multiplexer's (or lost),
    // and a terminal whose answers nobody reads is not asked.
    if (start.multiplexer != Multiplexer::none || !start.can_ask) {
        decide();
        stage_ = Stage::done;
        return;
    }
    if (start.wish == GraphicsWish::automatic || start.wish == GraphicsWish::kitty)
        questions_ += kitty_question;
    questions_ += common_questions;
    stage_ = Stage::first_round;
    deadline_ms_ = now_ms + graphics_answer_ms;
}

std::string GraphicsProbe::take_questions()
{
    std::string q;
    q.swap(questions_);
    return q;
}

void GraphicsProbe::feed(const unsigned char* bytes, size_t n, long long now_ms, std::string& typed)
{
    for (size_t i = 0; i < n; i++) {
        bool again = true;
        while (again)
            take(tokens_.feed(bytes[i], again), typed);
        if (stage_ != Stage::done && answered_round_) {
            answered_round_ = false;
            end_round(now_ms);
        }
    }
}

void GraphicsProbe::take(const EscapeToken& token, std::string& typed)
{
    const char* bytes = reinterpret_cast<const char*>(token.bytes);
    switch (token.kind) {
    case EscapeToken::Kind::none:
        return;
    case EscapeToken::Kind::byte:
        typed += char(token.final_byte);
        return;
    case EscapeToken::Kind::typed:
        typed.append(bytes, size_t(token.length));
        return;
    case EscapeToken::Kind::csi:
        if (!answer_csi(std::string_view(bytes, size_t(token.length)), token.final_byte)) {
            // Not an answer: as it came, for the key decoder.
            typed += "\x1b[";
            typed.append(bytes, size_t(token.length));
            typed += char(token.final_byte);
        }
        return;
    case EscapeToken::Kind::ss3:
        typed += "\x1bO";
        typed += char(token.final_byte);
        return;
    case EscapeToken::Kind::linux_function:
        typed += "\x1b[[";
        typed += char(token.final_byte);
        return;
    case EscapeToken::Kind::apc:
        answer_apc(std::string_view(bytes, size_t(token.length)));
        return;
    }
}

bool GraphicsProbe::answer_csi(std::string_view s, char final_byte)
{
    // s: the parameters, between ESC [ and the final byte.
    const bool is_private = !s.empty() && s[0] == '?';
    if (is_private)
        s.remove_prefix(1);
    int v[4] = {0, 0, 0, 0};
    const int count = numbers_of(s, v, 4);
    if (is_private && final_byte == 'c') {
        // Primary device attributes: 4 among them is sixel graphics.
        choice_.answered = true;
        if (has_field(s, ';', "4"))
            choice_.says_sixel = true;
        answered_round_ = true;
        return true;
    }
    if (is_private && final_byte == 'y' && !s.empty() && s.back() == '$') {
        // DECRPM: 1 set, 2 reset, 3 always set: the mode is there.
        if (count >= 2 && v[0] == 1016)
            sgr_pixels_ = v[1] >= 1 && v[1] <= 3;
        return true;
    }
    if (is_private && final_byte == 'S') {
        // XTSMGRAPHICS: item 1 (colour registers), status 0 (done), value.
        if (count >= 3 && v[0] == 1 && v[1] == 0)
            choice_.colour_registers = v[2];
        return true;
    }
    if (!is_private && final_byte == 't' && count == 3 && (v[0] == 4 || v[0] == 6)) {
        if (v[0] == 4) {
            text_height_ = v[1];
            text_width_ = v[2];
        } else {
            answered_cell_height_ = v[1];
            answered_cell_width_ = v[2];
        }
        return true;
    }
    return false;
}

void GraphicsProbe::answer_apc(std::string_view s)
{
    // G keys ; message (the ESC _ and ESC \ already taken).
    const size_t semicolon = s.find(';');
    if (s.empty() || s[0] != 'G' || semicolon == std::string_view::npos)
        return;
    char id[32];
    std::snprintf(id, sizeof id, "i=%u", kitty_query_id);
    const std::string_view keys = s.substr(1, semicolon - 1);
    if (has_field(keys, ',', id) && s.substr(semicolon + 1) == "OK")
        choice_.says_kitty = true;
}

void GraphicsProbe::tick(long long now_ms)
{
    if (stage_ != Stage::done && now_ms >= deadline_ms_)
        end_round(now_ms);
}

void GraphicsProbe::end_round(long long now_ms)
{
    if (stage_ == Stage::first_round) {
        decide();
        // (A terminal that answered nothing is not kept waiting twice.)
        if (choice_.graphics == Graphics::sixel && choice_.answered) {
            questions_ += register_questions;
            stage_ = Stage::second_round;
            deadline_ms_ = now_ms + graphics_answer_ms;
            return;
        }
    }
    stage_ = Stage::done;
}

void GraphicsProbe::decide()
{
    // A cell in pixels: as the terminal answered, else its text area over
    // its cells, else what the pane's size says.
    GraphicsChoice& c = choice_;
    const PixelPane& pane = start_.pane;
    if (answered_cell_width_ > 0 && answered_cell_height_ > 0) {
        c.cell_width = answered_cell_width_;
        c.cell_height = answered_cell_height_;
    } else if (text_width_ > 0 && text_height_ > 0 && pane.columns > 0 && pane.rows > 0) {
        c.cell_width = text_width_ / pane.columns;
        c.cell_height = text_height_ / pane.rows;
    } else {
        c.cell_width = pane.cell_width;
        c.cell_height = pane.cell_height;
    }
    const PixelPane known{pane.columns, pane.rows, c.cell_width, c.cell_height};
    const bool pixels = pane_has_pixels(known);
    if (!pixels)
        c.cell_width = c.cell_height = 0;

    Graphics g = Graphics::braille;
    switch (start_.wish) {
    case GraphicsWish::braille:
        break;
    case GraphicsWish::sixel:
        g = Graphics::sixel;
        break;
    case GraphicsWish::kitty:
        g = Graphics::kitty;
        break;
    case GraphicsWish::automatic:
        if (start_.multiplexer == Multiplexer::none)
            g = c.says_kitty ? Graphics::kitty : c.says_sixel ? Graphics::sixel : Graphics::braille;
        break;
    }
    // A picture needs the size of the terminal's pixels; screen passes no
    // pictures through.
    c.graphics = pixels && start_.multiplexer != Multiplexer::screen ? g : Graphics::braille;
    c.tmux_passthrough = start_.multiplexer != Multiplexer::none && c.graphics != Graphics::braille;
    c.pixel_mouse = sgr_pixels_ && pixels && start_.multiplexer == Multiplexer::none;
}

void GraphicsProbe::finish(std::string& typed)
{
    // A sequence begun goes on in the key decoder: the rest of a key, or of
    // an answer cut by the deadline, which is then dropped to its end there
    // (an Esc within it still counts if nothing ends it).
    typed += tokens_.begun();
    tokens_.reset();
}

void wrap_for_tmux(const std::string& text, std::string& out)
{
    out += "\x1bPtmux;";
    for (char c : text) {
        if (c == esc)
            out += esc;
        out += c;
    }
    out += "\x1b\\";
}

}  // namespace pc
