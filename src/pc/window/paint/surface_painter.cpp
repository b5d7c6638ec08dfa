/*
 * Paints on the processor into a surface, the painter's shared one or else SDL's, and hands the
 * window either all of it or the rectangles that changed. Both paint methods start with
 * take_surface, which rebuilds colour tables and scalers when the surface is new, and end with
 * show after the notice is laid. The flag fresh_ carries the need for a full paint from call to
 * call: a new surface or a console picture sets it, a painted frame clears it.
 */
#include "pc/window/paint/surface_painter.h"

#include "pc/core/palette.h"
#include "pc/window/paint/console_view.h"

namespace pc {

// The painter's own shared picture at the window's size now; nullptr when
// the window cannot have one (then never again asked).
SDL_Surface* SurfacePainter::shared_surface()
{
    if (!shared_usable_)
        return nullptr;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (shared_.is_open() && shared_.width() == w && shared_.height() == h)
        return shared_.surface();
    shared_usable_ = shared_.open(window_, w, h);
    return shared_usable_ ? shared_.surface() : nullptr;
}

void SurfacePainter::show(const SDL_Rect* rects, int count)
{
    if (shared_.is_open()) {
        const SDL_Rect all{0, 0, surface_->w, surface_->h};
        shared_.put(rects ? rects : &all, rects ? count : 1);
    } else if (rects) {
        SDL_UpdateWindowSurfaceRects(window_, rects, count);
    } else {
        SDL_UpdateWindowSurface(window_);
    }
}

bool SurfacePainter::take_surface()
{
    SDL_Surface* s = shared_surface();
    if (!s)
        s = SDL_GetWindowSurface(window_);
    // The scaler and the notice blend pixels as separate 8-bit fields, so another pixel size or a
    // channel with any loss is refused.
    if (!s || s->format->BytesPerPixel != 4 || s->format->Rloss || s->format->Gloss || s->format->Bloss)
        return false;
    // The pointer alone does not prove the surface is the same: a new one may be allocated at the
    // old address, so the size is compared too.
    if (s == surface_ && s->w == surface_w_ && s->h == surface_h_)
        return true;
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++) {
        colours_[i] = SDL_MapRGB(s->format, vga[i].r, vga[i].g, vga[i].b);
        const Rgb grey = console_grey(i);
        greys_[i] = SDL_MapRGB(s->format, grey.r, grey.g, grey.b);
    }
    picture_ = picture_in(s->w, s->h);
    frame_scaler_.set_picture(picture_.w, picture_.h, colours_);
    console_scaler_.set_picture(picture_.w, picture_.h, greys_, text_picture_width, text_picture_height);
    fresh_ = true;
    return true;
}

uint32_t* SurfacePainter::picture_origin() const
{
    // The surface's pitch is in bytes, so rows are added to a byte pointer and columns only after
    // the cast to pixels.
    return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface_->pixels) +
                                       size_t(picture_.y) * size_t(surface_->pitch)) +
           picture_.x;
}

// The notice over the picture, on the surface as it is now.
Rect SurfacePainter::lay_notice()
{
    return overlay_.lay(notice_ ? notice_->picture_for(picture_) : nullptr, static_cast<uint32_t*>(surface_->pixels),
                        surface_->pitch / 4, surface_->w, surface_->h);
}

void SurfacePainter::paint_frame(const FrameUpdate& frame, bool all)
{
    if (!take_surface())
        return;
    // Comes before any write to the surface, so that a shared picture still being read is not
    // changed underneath its reader.
    shared_.wait_until_read();
    SDL_Surface* s = surface_;
    const bool full = all || fresh_;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return;
    // What the notice covered is put back first, so that the picture under
    // it is painted as the scaler knows it.
    Rect lifted{0, 0, 0, 0};
    if (full) {
        // The fill also covers the bars outside the picture, which the scaler does not touch. It
        // wipes out the notice, so the saved pixels are forgotten, not put back.
        SDL_FillRect(s, nullptr, colours_[0]);
        overlay_.forget();
    } else {
        lifted = overlay_.lift(static_cast<uint32_t*>(s->pixels), s->pitch / 4);
    }
    const std::vector<Rect>& changed =
        frame_scaler_.draw(frame.pixels, frame.before, frame.row_changed, picture_origin(), s->pitch / 4, full);
    const Rect laid = lay_notice();
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    fresh_ = false;
    if (full) {
        show(nullptr, 0);
        return;
    }
    // Only what changed goes to the screen, and where the notice was or is.
    rects_.clear();
    // The scaler's rectangles count from the picture's corner: with picture_.x = 80, a block at x
    // = 10 is at 90 on the surface. The notice's rectangles below are already in surface
    // coordinates.
    for (const Rect& c : changed)
        rects_.push_back(SDL_Rect{picture_.x + c.x, picture_.y + c.y, c.w, c.h});
    // Both places are needed when the notice moves or disappears; an empty rectangle is left out.
    for (const Rect& r : {lifted, laid})
        if (r.w > 0 && r.h > 0)
            rects_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    if (!rects_.empty())
        show(rects_.data(), int(rects_.size()));
}

void SurfacePainter::paint_console(const uint8_t* picture)
{
    if (!take_surface())
        return;
    shared_.wait_until_read();
    SDL_Surface* s = surface_;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return;
    SDL_FillRect(s, nullptr, greys_[0]);
    // No earlier picture is passed, so the scaler draws everything without comparing.
    console_scaler_.draw(picture, nullptr, nullptr, picture_origin(), s->pitch / 4, true);
    overlay_.forget();
    lay_notice();
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    // The frame painted next is painted whole.
    fresh_ = true;
    show(nullptr, 0);
}

}  // namespace pc
