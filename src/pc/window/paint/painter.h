// How the window puts its pictures on the screen: the frame and the text
// console, both with the 4:3 shape of the VGA screen and sharp bilinear
// scaling, as large as the window allows and centred on black. Either the
// processor paints them into the window's own surface (SurfacePainter), or a
// renderer does (RendererPainter, on the graphics processor).
#pragma once

#include <cstdint>

#include "pc/core/ports.h"

namespace pc {

class NoticeLine;

class Painter {
public:
    virtual ~Painter() = default;

    // Paints the frame: everything when all is set (the window showed
    // something else, or was resized or exposed), otherwise what changed.
    virtual void paint_frame(const FrameUpdate& frame, bool all) = 0;

    // Paints the console's text-mode picture (text_picture_width x
    // text_picture_height brightness values, pc/window/console_view.h).
    virtual void paint_console(const uint8_t* picture) = 0;

    // The renderer lost its textures (a device reset): made again.
    virtual void device_reset() {}

    // Whether paint_frame reads the frame before (FrameUpdate::before), to
    // paint only around the pixels that changed.
    virtual bool draws_from_before() const { return false; }

    // The host's notice (pc/window/paint/notice_line.h), laid over whatever
    // is painted; nullptr for none. The window owns it.
    void set_notice(NoticeLine* notice) { notice_ = notice; }

protected:
    NoticeLine* notice_ = nullptr;
};

}  // namespace pc
