#include "pc/window/paint/notice_line.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "pc/window/paint/console_view.h"

namespace pc {

namespace {

// A text row of the VGA's text mode: 16 of the picture's 400 rows.
constexpr int rows_of_text = 25;
constexpr int smallest_font_height = 10;

// Whether byte c starts a character in UTF-8 (is no continuation byte).
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The text without control characters, which the font has no picture of.
std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return out;
}

// The text shortened in its middle (a path keeps its start and its file
// name) until it fits width pixels in the font.
std::string fitted(TTF_Font* font, std::string text, int width)
{
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0 || w <= width)
        return text;
    const std::string ellipsis = "\xE2\x80\xA6";
    std::string head = text.substr(0, text.size() / 2), tail = text.substr(text.size() / 2);
    while (!head.empty() || !tail.empty()) {
        // One character off the longer side.
        if (head.size() >= tail.size()) {
            while (!head.empty() && !starts_character(head.back()))
                head.pop_back();
            if (!head.empty())
                head.pop_back();
        } else {
            size_t cut = 1;
            while (cut < tail.size() && !starts_character(tail[cut]))
                cut++;
            tail.erase(0, cut);
        }
        const std::string candidate = head + ellipsis + tail;
        if (TTF_SizeUTF8(font, candidate.c_str(), &w, &h) == 0 && w <= width)
            return candidate;
    }
    return ellipsis;
}

}  // namespace

NoticeLine::~NoticeLine()
{
    if (font_)
        TTF_CloseFont(font_);
    if (ttf_started_)
        TTF_Quit();
}

void NoticeLine::set_text(const std::string& text)
{
    const std::string shown = printable(text);
    if (shown == text_)
        return;
    text_ = shown;
    made_ = false;
    version_++;
}

bool NoticeLine::open_font(int height)
{
    if (font_ && font_height_ == height)
        return true;
    if (no_font_)
        return false;
    if (!ttf_started_) {
        font_path_ = find_console_font();
        if (font_path_.empty() || TTF_Init() != 0) {
            no_font_ = true;
            return false;
        }
        ttf_started_ = true;
    }
    if (font_)
        TTF_CloseFont(font_);
    font_ = TTF_OpenFont(font_path_.c_str(), height);
    font_height_ = height;
    if (!font_)
        no_font_ = true;
    return font_ != nullptr;
}

const NoticePicture* NoticeLine::picture_for(const Rect& picture)
{
    if (text_.empty() || picture.w <= 0 || picture.h <= 0)
        return nullptr;
    if (!made_ || picture.x != made_for_.x || picture.y != made_for_.y || picture.w != made_for_.w ||
        picture.h != made_for_.h) {
        render(picture);
        made_for_ = picture;
        made_ = true;
        version_++;
    }
    return picture_.coverage.empty() ? nullptr : &picture_;
}

void NoticeLine::render(const Rect& picture)
{
    picture_.coverage.clear();
    picture_.at = Rect{0, 0, 0, 0};
    int height = std::max(smallest_font_height, picture.h / rows_of_text);
    if (!open_font(height))
        return;
    // A line too long for the picture is set smaller (its width goes with
    // the size), down to the smallest size, and only then shortened.
    int text_w = 0, text_h = 0;
    const int room = picture.w * 9 / 10;
    if (TTF_SizeUTF8(font_, text_.c_str(), &text_w, &text_h) == 0 && text_w > room &&
        height > smallest_font_height) {
        height = std::max(smallest_font_height, int(long(height) * room / text_w));
        if (!open_font(height))
            return;
    }
    const int pad = std::max(2, TTF_FontHeight(font_) / 3);
    const std::string line = fitted(font_, text_, std::min(room, picture.w - 4 * pad));
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(font_, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!drawn)
        return;
    SDL_Surface* text = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(drawn);
    if (!text)
        return;
    const int w = std::min(text->w + 2 * pad, picture.w);
    const int h = std::min(text->h + 2 * pad, picture.h);
    picture_.at = Rect{picture.x + (picture.w - w) / 2, picture.y + picture.h - h - pad, w, h};
    picture_.coverage.assign(size_t(w) * size_t(h), 0);
    for (int y = 0; y < text->h && y + pad < h; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(text->pixels) +
                                                            size_t(y) * size_t(text->pitch));
        for (int x = 0; x < text->w && x + pad < w; x++)
            picture_.coverage[size_t(y + pad) * size_t(w) + size_t(x + pad)] = uint8_t(row[x] >> 24);
    }
    SDL_FreeSurface(text);
}

}  // namespace pc
