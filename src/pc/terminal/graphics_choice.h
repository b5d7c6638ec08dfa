// How the terminal display draws the frame: as a sixel or kitty graphics
// picture, or in Braille dots. The terminal is asked once, at the start of
// the flight, and its answers read with a short timeout; the asking is a
// small machine of its own, driven by the bytes the terminal sends and a
// clock, so it is tested against terminals of every kind and one that never
// answers. TALVEX_TERMINAL_GRAPHICS overrides the choice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/terminal/input/escape_tokens.h"

#include "pc/terminal/pixels/pixel_picture.h"

namespace pc {

enum class Graphics { braille, sixel, kitty };

// What TALVEX_TERMINAL_GRAPHICS asks for.
enum class GraphicsWish { automatic, braille, sixel, kitty };

// The setting's value (empty or "auto": automatic); false for anything else.
bool parse_graphics_wish(const char* value, GraphicsWish& wish);

// A terminal multiplexer between the program and the terminal: tmux ($TMUX,
// or TERM=tmux*) or screen (TERM=screen*).
enum class Multiplexer { none, tmux, screen };
Multiplexer multiplexer_of(const char* tmux_variable, const char* term);

// How long the terminal has to answer a round of questions.
constexpr int graphics_answer_ms = 400;

// The image number the kitty graphics question uses (never stored).
constexpr unsigned kitty_query_id = 31261;

struct GraphicsStart {
    GraphicsWish wish = GraphicsWish::automatic;
    Multiplexer multiplexer = Multiplexer::none;
    // Standard input is the terminal, so its answers can be read. (Asking a
    // terminal whose answers nobody reads would leave them to the shell.)
    bool can_ask = true;
    // The size the terminal gives the pane (TIOCGWINSZ): cells, and the cell
    // in pixels (0 when it tells no pixels).
    PixelPane pane;
};

struct GraphicsChoice {
    Graphics graphics = Graphics::braille;
    // Pictures go through tmux wrapped for its passthrough.
    bool tmux_passthrough = false;
    // The terminal reports the pointer in pixels (SGR-Pixels, mode 1016).
    bool pixel_mouse = false;
    // A cell in pixels, 0 when no one said.
    int cell_width = 0, cell_height = 0;
    // The sixel colour registers the terminal has, 0 when it did not say.
    int colour_registers = 0;
    // What the terminal's answers said.
    bool answered = false;         // primary device attributes came back
    bool says_sixel = false;       // ... with 4 among them
    bool says_kitty = false;       // the kitty graphics question was answered OK
};

class GraphicsProbe {
public:
    GraphicsProbe(const GraphicsStart& start, long long now_ms);

    // The questions to send now (empty when there are none).
    std::string take_questions();

    // Bytes from the terminal at now_ms. Answers are taken; anything else
    // (keys typed meanwhile) is appended to typed, whole escape sequences as
    // they came.
    void feed(const unsigned char* bytes, size_t n, long long now_ms, std::string& typed);

    // The clock: at the deadline a round ends with what came.
    void tick(long long now_ms);

    bool done() const { return stage_ == Stage::done; }
    // When the current round gives up.
    long long deadline_ms() const { return deadline_ms_; }

    // Once done: hands a sequence begun but not ended to typed, for the key
    // decoder to read on from where the probe stopped.
    void finish(std::string& typed);

    // The choice; final once done().
    const GraphicsChoice& choice() const { return choice_; }

private:
    enum class Stage { first_round, second_round, done };

    void take(const EscapeToken& token, std::string& typed);
    // True when the sequence was an answer (and taken).
    bool answer_csi(std::string_view parameters, char final_byte);
    void answer_apc(std::string_view string);
    void end_round(long long now_ms);
    void decide();

    GraphicsStart start_;
    GraphicsChoice choice_;
    Stage stage_ = Stage::done;
    long long deadline_ms_ = 0;
    std::string questions_;
    // The answers: pane in pixels (CSI 4 t), cell (CSI 6 t), mode 1016.
    int text_width_ = 0, text_height_ = 0;
    int answered_cell_width_ = 0, answered_cell_height_ = 0;
    bool sgr_pixels_ = false;
    bool answered_round_ = false;  // the attributes that end a round came
    // The terminal's bytes, as the key decoder reads them.
    EscapeTokens tokens_;
};

// text wrapped for tmux's passthrough (allow-passthrough on): the whole in
// one DCS tmux; ... ST, every ESC within doubled.
void wrap_for_tmux(const std::string& text, std::string& out);

}  // namespace pc
