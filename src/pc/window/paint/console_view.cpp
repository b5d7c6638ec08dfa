/*
 * Draws a text console as a picture of one brightness byte a pixel, with letters from a monospace
 * font. open() must succeed before anything is drawn: it picks the font's file, then its size, and
 * sets the offset that centres the letters. render() then copies each cell from glyph(), which has
 * draw_glyph() make a character's picture the first time it is asked for and keeps it in glyphs_
 * from then on.
 */
#include "pc/window/paint/console_view.h"

#include <SDL_ttf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pc {

namespace {

// Debian's fonts-dejavu-core.
constexpr const char* known_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// fc-match's answer for a monospace font, when fontconfig is installed and
// knows one that is really monospace (it names some font whatever it has).
std::string ask_fontconfig()
{
    std::FILE* p = popen("fc-match -f '%{spacing}|%{file}' monospace 2>/dev/null", "r");
    if (!p)
        return "";
    char answer[4096];
    // One byte is kept back for the closing zero. If the command printed nothing, n is 0 and the
    // empty answer has no bar, so no font is named.
    const size_t n = std::fread(answer, 1, sizeof answer - 1, p);
    pclose(p);
    answer[n] = '\0';
    // Spacing 100 is monospace, 110 charcell (fontconfig's values).
    const char* bar = std::strchr(answer, '|');
    // The bar splits spacing from path: "100|/a/b.ttf" gives "/a/b.ttf", while an answer with an
    // empty spacing is turned down.
    if (!bar || (std::strncmp(answer, "100|", 4) != 0 && std::strncmp(answer, "110|", 4) != 0))
        return "";
    return bar + 1;
}

}  // namespace

std::string find_console_font()
{
    if (readable(known_font))
        return known_font;
    const std::string asked = ask_fontconfig();
    return readable(asked) ? asked : "";
}

ConsoleView::~ConsoleView()
{
    // The font has to be closed while SDL2_ttf is still running, hence before TTF_Quit.
    if (font_)
        TTF_CloseFont(font_);
    if (ttf_started_)
        TTF_Quit();
}

bool ConsoleView::open(std::string& why)
{
    const std::string path = find_console_font();
    if (path.empty()) {
        why = "no monospace font for the console in the window (DejaVu Sans Mono: install fonts-dejavu-core)";
        return false;
    }
    if (TTF_Init() != 0) {
        why = std::string("cannot start SDL2_ttf: ") + TTF_GetError();
        return false;
    }
    ttf_started_ = true;
    // The largest size whose characters are at most a cell wide and whose
    // lines are at most a cell high.
    for (int size = cell_height; size >= 6; size--) {
        // Sizes are tried from 16 down to 6. In a monospace font the advance of M stands for every
        // character's; a size with an advance of 9 is closed again and the next smaller one tried.
        TTF_Font* f = TTF_OpenFont(path.c_str(), size);
        if (!f) {
            why = "cannot open the console font " + path + ": " + TTF_GetError();
            return false;
        }
        int advance = 0;
        if (TTF_GlyphMetrics32(f, 'M', nullptr, nullptr, nullptr, nullptr, &advance) == 0 &&
            advance <= cell_width && TTF_FontHeight(f) <= cell_height) {
            font_ = f;
            break;
        }
        TTF_CloseFont(f);
    }
    if (!font_) {
        why = "the console font " + path + " does not fit cells of 8 x 16";
        return false;
    }
    TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    // Never negative, as the chosen font is at most a cell high: a height of 13 gives 1 row above
    // and 2 below.
    top_ = (cell_height - TTF_FontHeight(font_)) / 2;
    return true;
}

void ConsoleView::draw_glyph(char32_t c, Glyph& g)
{
    // Cleared first, so every early return below leaves a blank cell.
    std::memset(g.pixels, 0, sizeof g.pixels);
    if (c == U' ' || c == 0xA0)
        return;
    if (!TTF_GlyphIsProvided32(font_, c))
        c = U'?';
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderGlyph32_Solid(font_, c, white);
    if (!s)
        return;
    if (SDL_LockSurface(s) == 0) {
        for (int y = 0; y < s->h && top_ + y < cell_height; y++) {
            // Solid rendering gives one byte a pixel, 0 for the background, and rows lie pitch
            // bytes apart, which may be more than the width.
            const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
            for (int x = 0; x < s->w && x < cell_width; x++)
                g.pixels[top_ + y][x] = row[x] ? 255 : 0;
        }
        SDL_UnlockSurface(s);
    }
    SDL_FreeSurface(s);
}

const uint8_t* ConsoleView::glyph(char32_t c)
{
    auto found = glyphs_.find(c);
    if (found == glyphs_.end()) {
        Glyph g;
        draw_glyph(c, g);
        found = glyphs_.emplace(c, g).first;
    }
    // The pointer stays good as more characters are added, since an unordered_map does not move
    // its elements when it grows.
    return &found->second.pixels[0][0];
}

void ConsoleView::render(const TextConsole& console, uint8_t* picture)
{
    for (int row = 0; row < TextConsole::rows; row++) {
        for (int column = 0; column < TextConsole::columns; column++) {
            const uint8_t* g = glyph(console.at(column, row));
            for (int y = 0; y < cell_height; y++)
                std::memcpy(picture + (row * cell_height + y) * text_picture_width + column * cell_width,
                            g + y * cell_width, cell_width);
        }
    }
    // The cursor: the two bottom lines of its cell, as the VGA drew it.
    for (int y = cell_height - 2; y < cell_height; y++)
        std::memset(picture + (console.cursor_row() * cell_height + y) * text_picture_width +
                        console.cursor_column() * cell_width,
                    255, cell_width);
}

}  // namespace pc
