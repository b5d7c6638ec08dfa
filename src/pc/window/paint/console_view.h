// The text console in the window (TALVEX_CONSOLE=window): the 80 x 25 cells
// drawn as the VGA's text mode drew them, light grey on black in cells of
// 8 x 16 pixels, a picture of 640 x 400 that the window shows with the same
// 4:3 shape and sharp scaling as the frame. The characters come from a
// monospace TrueType font through SDL2_ttf (DejaVu Sans Mono, from Debian's
// fonts-dejavu-core, or whatever monospace font fontconfig names).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "pc/core/text_console.h"

typedef struct _TTF_Font TTF_Font;

namespace pc {

constexpr int cell_width = 8;
constexpr int cell_height = 16;
constexpr int text_picture_width = TextConsole::columns * cell_width;   // 640
constexpr int text_picture_height = TextConsole::rows * cell_height;  // 400

// Where the console's font is: DejaVu Sans Mono at its Debian place, or the
// monospace font fontconfig's fc-match names. Empty when there is none.
std::string find_console_font();

class ConsoleView {
public:
    ConsoleView() = default;
    ~ConsoleView();
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;

    // Finds and opens the font, at the largest size whose characters fit
    // the cells; on failure says why.
    bool open(std::string& why);

    // The 640 x 400 text-mode picture of the console: one brightness
    // (0 black .. 255 the text's colour) a pixel, rows top first, with
    // the cursor as an underline in its cell.
    void render(const TextConsole& console, uint8_t* picture);

    // The font's picture of one character in a cell (for tests too).
    const uint8_t* glyph(char32_t c);

private:
    struct Glyph {
        uint8_t pixels[cell_height][cell_width];
    };
    void draw_glyph(char32_t c, Glyph& g);

    TTF_Font* font_ = nullptr;
    bool ttf_started_ = false;
    int top_ = 0;  // rows above the font's own lines, to centre them in a cell
    std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace pc
