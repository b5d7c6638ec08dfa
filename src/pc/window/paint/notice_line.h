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

#include "pc/window/window_geometry.h"

typedef struct _TTF_Font TTF_Font;

namespace pc {

// The notice as pixels: where it lies in the painter's pixels, and its
// coverage, w x h values from 0 (the band alone) to 255 (the text alone).
struct NoticePicture {
    Rect at{0, 0, 0, 0};
    std::vector<uint8_t> coverage;
};

// A pixel of 8-bit channels (in any order, the text being white) with the
// notice over it at this coverage.
inline uint32_t under_notice(uint32_t pixel, unsigned coverage)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned band = ((pixel >> shift) & 0xFF) * 2 / 5;  // darkened to 40 %
        out |= uint32_t(band + (255 - band) * coverage / 255) << shift;
    }
    return out;
}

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

// Lays the notice over 32-bit pixels of 8-bit channels (a window's
// surface), keeping what it covers so that lift can put it back before the
// picture beneath is painted again.
class NoticeOverlay {
public:
    // Puts back what the notice covered; returns where that was (w 0 when
    // nothing).
    Rect lift(uint32_t* pixels, int pitch_pixels);
    // Keeps what is beneath and lays the notice over it (clipped to the
    // surface of width x height); returns where (w 0 when nothing).
    Rect lay(const NoticePicture* notice, uint32_t* pixels, int pitch_pixels, int width, int height);
    // The surface was painted afresh: nothing of the notice is on it.
    void forget() { at_ = Rect{0, 0, 0, 0}; }

private:
    Rect at_{0, 0, 0, 0};
    std::vector<uint32_t> under_;
};

}  // namespace pc
