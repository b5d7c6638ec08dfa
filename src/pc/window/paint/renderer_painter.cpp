/*
 * Turns palette indices or brightness values into ARGB pixels, uploads them to the source texture
 * of one of two layers, and has show enlarge that layer, draw the notice over it and present the
 * result. The constructor fills the colour tables and reads the texture limits, but start has to
 * make the source textures before either paint method draws anything. The output size of the last
 * frame shown is kept, and zeroing it makes the next paint_frame present again even when no row
 * changed.
 */
#include "pc/window/paint/renderer_painter.h"

#include <algorithm>
#include <vector>

#include "pc/core/palette.h"
#include "pc/window/paint/console_view.h"

namespace pc {

namespace {

uint32_t argb(const Rgb& c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

RendererPainter::RendererPainter(SDL_Renderer* renderer) : renderer_(renderer)
{
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++) {
        colours_[i] = argb(vga[i]);
        greys_[i] = argb(console_grey(i));
    }
    SDL_RendererInfo info;
    // If the query fails the limits stay 0, the values SharpScaler also gives prescale_for.
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        max_texture_w_ = info.max_texture_width;
        max_texture_h_ = info.max_texture_height;
    }
}

RendererPainter::~RendererPainter()
{
    drop_layer(frame_);
    drop_layer(console_);
    if (notice_texture_)
        SDL_DestroyTexture(notice_texture_);
}

void RendererPainter::drop_layer(Layer& layer)
{
    if (layer.enlarged)
        SDL_DestroyTexture(layer.enlarged);
    if (layer.source)
        SDL_DestroyTexture(layer.source);
    // Null pointers let a layer be dropped twice without destroying a texture twice, and make show
    // create the enlarged copy anew.
    layer = Layer{};
}

bool RendererPainter::make_layer(Layer& layer, int width, int height, std::string& why)
{
    // start runs again after a device reset, so the old textures are released before their
    // pointers are overwritten.
    drop_layer(layer);
    layer.width = width;
    layer.height = height;
    layer.source =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!layer.source) {
        why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    // Nearest sampling keeps the edges hard in the whole-number enlargement; the softening belongs
    // to the second copy, from the enlarged texture, which is set to linear.
    SDL_SetTextureScaleMode(layer.source, SDL_ScaleModeNearest);
    return true;
}

bool RendererPainter::start(std::string& why)
{
    return make_layer(frame_, frame_width, frame_height, why) &&
           make_layer(console_, text_picture_width, text_picture_height, why);
}

// The textures of both pictures are made again; the next paint paints all.
void RendererPainter::device_reset()
{
    // The message is dropped here: a layer whose texture could not be made has a null source, and
    // its paint method then returns at once.
    std::string why;
    start(why);
    if (notice_texture_)
        SDL_DestroyTexture(notice_texture_);
    // A null texture makes show_notice build it again although the notice's version has not
    // changed.
    notice_texture_ = nullptr;
    shown_w_ = shown_h_ = 0;
}

void RendererPainter::show(Layer& layer, int w, int h)
{
    const Rect picture = picture_in(w, h);
    const Prescale scale = prescale_for(picture, max_texture_w_, max_texture_h_, layer.width, layer.height);
    // The enlarged texture depends on the prescale, not directly on the window: a 320 x 200 source
    // at 3 x 4 needs 960 x 800, and a resize that keeps those factors keeps the texture. If
    // creation fails the pointer stays null, this call takes the nearest-neighbour branch below,
    // and the next call tries again.
    if (!layer.enlarged || scale.x != layer.scale.x || scale.y != layer.scale.y) {
        if (layer.enlarged)
            SDL_DestroyTexture(layer.enlarged);
        layer.enlarged = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           layer.width * scale.x, layer.height * scale.y);
        layer.scale = scale;
        if (layer.enlarged)
            SDL_SetTextureScaleMode(layer.enlarged, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect target{picture.x, picture.y, picture.w, picture.h};
    // The black bars beside or above the picture; none when it fills all.
    const bool bars = picture.w != w || picture.h != h;
    if (layer.enlarged && SDL_SetRenderTarget(renderer_, layer.enlarged) == 0) {
        // Whole-number enlargement, every pixel a sharp block ...
        SDL_RenderCopy(renderer_, layer.source, nullptr, nullptr);
        // Drawing has to return to the window before the clear and the second copy, which reads
        // the texture that was the target until now.
        SDL_SetRenderTarget(renderer_, nullptr);
        // ... then smoothly to the 4:3 picture.
        if (bars)
            SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, layer.enlarged, nullptr, &target);
    } else {
        // A renderer without target textures still shows the picture,
        // with plain nearest-neighbour scaling.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, layer.source, nullptr, &target);
    }
    // Drawn last and on every call, because the copies above have just covered the previous
    // notice.
    show_notice(picture);
    SDL_RenderPresent(renderer_);
    shown_w_ = w;
    shown_h_ = h;
}

// The notice over the picture, as a texture that blends to the look the
// surface painter gives it (under_notice).
void RendererPainter::show_notice(const Rect& picture)
{
    const NoticePicture* notice = notice_ ? notice_->picture_for(picture) : nullptr;
    if (!notice)
        return;
    const Rect at = notice->at;
    // An unchanged version reuses the texture, while its position is still taken from the notice
    // each time.
    if (!notice_texture_ || notice_version_ != notice_->version()) {
        if (notice_texture_)
            SDL_DestroyTexture(notice_texture_);
        notice_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, at.w, at.h);
        if (!notice_texture_)
            return;
        SDL_SetTextureBlendMode(notice_texture_, SDL_BLENDMODE_BLEND);
        // Blended, a pixel is colour * alpha + beneath * (1 - alpha); the
        // band leaves 40 % of what is beneath where the text does not show.
        std::vector<uint32_t> argb(notice->coverage.size());
        for (size_t i = 0; i < argb.size(); i++) {
            const unsigned c = notice->coverage[i];
            // This solves the blend for the look of under_notice: alpha runs from 153 (60 %,
            // leaving 40 % of the picture) to 255, and the colour is divided by alpha so that the
            // blend's multiplication gives the coverage back. For c = 128, alpha is 204 and colour
            // 160; over a channel of 100 that blends to 128 + 20 = 148, where under_notice gives
            // 147 by rounding down.
            const unsigned alpha = 153 + 102 * c / 255;
            const unsigned colour = std::min(255u, (255 * c + alpha / 2) / alpha);
            argb[i] = alpha << 24 | colour << 16 | colour << 8 | colour;
        }
        SDL_UpdateTexture(notice_texture_, nullptr, argb.data(), at.w * int(sizeof(uint32_t)));
        // Recorded only once a texture exists; after a failed creation the null pointer causes
        // another attempt at the next show.
        notice_version_ = notice_->version();
    }
    const SDL_Rect target{at.x, at.y, at.w, at.h};
    SDL_RenderCopy(renderer_, notice_texture_, nullptr, &target);
}

void RendererPainter::paint_frame(const FrameUpdate& frame, bool all)
{
    if (!frame_.source)
        return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // After a resize the texture still holds the frame, so with no changed rows the upload is
    // skipped and show merely draws it at the new size.
    const bool resized = w != shown_w_ || h != shown_h_;
    if (!all && !resized && !frame.changed())
        return;  // the window already shows this frame
    // Only the rows that changed go to the texture.
    const int first = all ? 0 : frame.first_changed;
    const int end = all ? frame_height : frame.end_changed;
    if (end > first) {
        for (int row = first; row < end; row++) {
            // Converted rows are packed from the start of rows_, whatever their place in the
            // frame: rows 50 to 59 fill its first ten rows, and the upload rectangle puts them at
            // y = 50.
            uint32_t* out = rows_ + (row - first) * frame_width;
            const unsigned char* in = frame.pixels + row * frame_width;
            for (int col = 0; col < frame_width; col++)
                out[col] = colours_[in[col]];
        }
        const SDL_Rect rows{0, first, frame_width, end - first};
        SDL_UpdateTexture(frame_.source, &rows, rows_, frame_width * int(sizeof(uint32_t)));
    }
    show(frame_, w, h);
}

void RendererPainter::paint_console(const uint8_t* picture)
{
    if (!console_.source)
        return;
    // Straight into the streaming texture's own memory.
    void* pixels = nullptr;
    int pitch = 0;
    // Locked memory is for writing only and need not hold the earlier picture, so the loops fill
    // every pixel. Its pitch is in bytes and may exceed the row's own length, hence the byte
    // arithmetic for each row.
    if (SDL_LockTexture(console_.source, nullptr, &pixels, &pitch) != 0)
        return;
    for (int y = 0; y < text_picture_height; y++) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(pixels) + size_t(y) * size_t(pitch));
        const uint8_t* in = picture + size_t(y) * text_picture_width;
        for (int x = 0; x < text_picture_width; x++)
            out[x] = greys_[in[x]];
    }
    // Unlocking hands the pixels to the texture, so it has to come before show copies from it.
    SDL_UnlockTexture(console_.source);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    show(console_, w, h);
    // The frame painted next is painted whole.
    shown_w_ = shown_h_ = 0;
}

}  // namespace pc
