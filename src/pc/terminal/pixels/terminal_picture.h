// The frame as a picture in the terminal, as the terminal display drives it:
// the encoder the terminal's answers chose (sixel or kitty graphics), its
// text wrapped for tmux's passthrough when it goes through tmux, and the
// text that takes the picture away again on the way out.
#pragma once

#include <memory>
#include <string>

#include "pc/core/palette.h"
#include "pc/terminal/graphics_choice.h"
#include "pc/terminal/pixels/kitty_graphics.h"
#include "pc/terminal/pixels/pixel_picture.h"
#include "pc/terminal/pixels/sixel.h"

namespace pc {

class TerminalPicture {
public:
    // choice.graphics is sixel or kitty.
    TerminalPicture(const GraphicsChoice& choice, const Rgb* palette);

    // The pane, every frame (a change draws the next frame whole).
    void set_pane(const PixelPane& pane);
    // Where the picture is, in the pane's pixels.
    const PixelPicture& picture() const;
    // The screen was set up anew (cleared): the next frame is drawn whole.
    void invalidate();

    // Appends what brings the terminal's picture up to frame; changed: the
    // frame rows that may differ from the last frame given.
    void update(const unsigned char* frame, const FrameRows& changed, std::string& out);

    // What takes the picture away, for the way out before the screen is set
    // back: the kitty image deleted; for sixel the colour registers back to
    // the terminal's own number when they were changed. (Wrapped for tmux
    // as the picture is.)
    const std::string& removal() const { return removal_; }

private:
    std::unique_ptr<SixelPicture> sixel_;
    std::unique_ptr<KittyPicture> kitty_;
    bool tmux_;
    std::string text_;  // a frame's text before tmux's wrapping
    std::string removal_;
};

}  // namespace pc
