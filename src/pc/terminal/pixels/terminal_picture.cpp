/*
 * Drives whichever encoder the constructor made, sixel or kitty, so that one of the two pointers
 * is set and testing sixel_ picks between them. Under tmux a frame's text is gathered in text_ and
 * wrapped into the output; otherwise the encoder appends to the output directly.
 */
#include "pc/terminal/pixels/terminal_picture.h"

namespace pc {

TerminalPicture::TerminalPicture(const GraphicsChoice& choice, const Rgb* palette)
    : tmux_(choice.tmux_passthrough)
{
    std::string removal;
    if (choice.graphics == Graphics::kitty) {
        kitty_ = std::make_unique<KittyPicture>(palette);
        removal = KittyPicture::remove_text();
    } else {
        sixel_ = std::make_unique<SixelPicture>(palette);
        if (choice.colour_registers > 0) {
            // The registers were asked for (XTSMGRAPHICS): set back.
            sixel_->set_registers(choice.colour_registers);
            removal = "\x1b[?1;2S";
        }
    }
    // An empty removal stays empty instead of becoming a wrapper around nothing.
    if (tmux_ && !removal.empty())
        wrap_for_tmux(removal, removal_);
    else
        removal_ = removal;
}

void TerminalPicture::set_pane(const PixelPane& pane)
{
    if (sixel_)
        sixel_->set_pane(pane);
    else
        kitty_->set_pane(pane);
}

const PixelPicture& TerminalPicture::picture() const { return sixel_ ? sixel_->picture() : kitty_->picture(); }

void TerminalPicture::invalidate()
{
    if (sixel_)
        sixel_->invalidate();
    else
        kitty_->invalidate();
}

void TerminalPicture::update(const unsigned char* frame, const FrameRows& changed, std::string& out)
{
    // The caller's string may already hold other text, which must not be wrapped along with the
    // picture.
    std::string& text = tmux_ ? text_ : out;
    if (sixel_)
        sixel_->update(frame, changed, text);
    else
        kitty_->update(frame, changed, text);
    if (tmux_ && !text_.empty()) {
        wrap_for_tmux(text_, out);
        // Emptied so the next frame does not send this one again.
        text_.clear();
    }
}

}  // namespace pc
