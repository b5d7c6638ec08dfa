// The host's notice over the window's picture (Screen::show_notice): one
// line of text in white on a band that darkens what is beneath it, centred
// at the bottom of the picture, its letters as tall as a text row of the
// VGA's (a 25th of the picture's height). The painters lay it over what
// they painted, after the picture, so it is never in the frame. The text
// comes from the console's font (console_view.h) through SDL2_ttf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/window/paint/notice_overlay.h"
#include "pc/window/window_geometry.h"

typedef struct _TTF_Font TTF_Font;

namespace pc {

class NoticeLine {
public:
    NoticeLine() = default;
    ~NoticeLine();
    NoticeLine(const NoticeLine&) = delete;
    NoticeLine& operator=(const NoticeLine&) = delete;

    // "" takes the notice away.
    void set_text(const std::string& text);
    const std::string& text() const { return text_; }

    // The notice over a picture lying at picture (in the painter's pixels),
    // made again only when the text or the picture's place changed; nullptr
    // when there is none (no text, no font).
    const NoticePicture* picture_for(const Rect& picture);
    // Changes whenever the picture picture_for gives does.
    unsigned version() const { return version_; }

private:
    bool open_font(int height);
    void render(const Rect& picture);

    std::string text_;
    std::string font_path_;
    bool ttf_started_ = false;
    bool no_font_ = false;
    TTF_Font* font_ = nullptr;
    int font_height_ = 0;
    Rect made_for_{0, 0, 0, 0};
    bool made_ = false;
    NoticePicture picture_;
    unsigned version_ = 0;
};

}  // namespace pc
