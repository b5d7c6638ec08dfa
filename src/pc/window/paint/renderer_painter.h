// Painting with an SDL renderer (the graphics processor, or SDL's own
// software renderer where the window's surface cannot be painted directly):
// the source is uploaded as a texture, enlarged by whole numbers into a
// target texture (every pixel a sharp block), and that is drawn smoothly to
// the 4:3 picture.
#pragma once

#include <SDL.h>

#include <string>

#include "pc/window/paint/notice_line.h"
#include "pc/window/paint/painter.h"
#include "pc/window/window_geometry.h"

namespace pc {

class RendererPainter : public Painter {
public:
    explicit RendererPainter(SDL_Renderer* renderer);
    ~RendererPainter() override;
    RendererPainter(const RendererPainter&) = delete;
    RendererPainter& operator=(const RendererPainter&) = delete;

    // Makes the textures; false, with why, when the renderer cannot.
    bool start(std::string& why);

    void paint_frame(const FrameUpdate& frame, bool all) override;
    void paint_console(const uint8_t* picture) override;
    void device_reset() override;

private:
    // A picture of one source: its texture, and the enlarged copy.
    struct Layer {
        SDL_Texture* source = nullptr;
        SDL_Texture* enlarged = nullptr;
        Prescale scale{0, 0};
        int width = 0, height = 0;
    };
    bool make_layer(Layer& layer, int width, int height, std::string& why);
    void drop_layer(Layer& layer);
    // Draws the layer's source to the picture, as large as the renderer's
    // output of w x h allows.
    void show(Layer& layer, int w, int h);
    void show_notice(const Rect& picture);

    SDL_Renderer* renderer_;
    int max_texture_w_ = 0, max_texture_h_ = 0;
    uint32_t colours_[256];  // the palette as ARGB texture pixels
    uint32_t greys_[256];    // the console's brightness
    Layer frame_, console_;
    uint32_t rows_[frame_width * frame_height];  // changed rows, converted for upload
    int shown_w_ = 0, shown_h_ = 0;  // the output size last painted at
    SDL_Texture* notice_texture_ = nullptr;  // the notice, as last made
    unsigned notice_version_ = 0;
};

}  // namespace pc
