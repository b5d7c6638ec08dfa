// The frame in a terminal that shows sixel pictures (xterm as a VT340,
// mlterm, foot, WezTerm, Windows Terminal): the picture in the terminal's own
// device pixels, each frame pixel an exact block. A sixel image starts at the
// cursor's cell, so the image starts at the cell that holds the picture's
// first pixel, with black before it within that cell. A frame that changed
// sends the cell rows over the frame rows that changed, each run of them a
// sixel image of its own drawn over the old one; every pixel of it is
// painted (black first), so nothing of the old picture shows through. The
// colour registers each image sets are the colours it uses.
#pragma once

#include <string>
#include <vector>

#include "pc/core/palette.h"
#include "pc/terminal/pixels/pixel_picture.h"

namespace pc {

class SixelPicture {
public:
    explicit SixelPicture(const Rgb* palette);

    // How many colour registers the terminal has (at least 2; 256 unless
    // told). An image that uses more colours than it has gives the others
    // the register of the nearest colour set.
    void set_registers(int count);

    // The pane. The picture keeps off its last row: a sixel image that
    // reaches the last row scrolls the screen. A change draws the next frame
    // whole.
    void set_pane(const PixelPane& pane);
    const PixelPicture& picture() const { return picture_; }

    // The terminal's picture is not known any more: the next update clears
    // the screen and draws it whole.
    void invalidate() { whole_ = true; }

    // Appends what brings the terminal's picture up to frame. changed: the
    // frame rows that may differ from the frame of the last update. Appends
    // nothing when nothing changed, or when the pane has no pixels.
    void update(const unsigned char* frame, const FrameRows& changed, std::string& out);

private:
    // One image of the picture's cell rows [first, end) (counted from the
    // picture's first cell row).
    void send_cell_rows(int first, int end, std::string& out);
    int register_of(uint8_t colour);
    void band(int top, int rows, int image_width, std::string& out);

    const Rgb* palette_;
    int registers_ = 256;
    PixelPane pane_;
    PixelPicture picture_;
    PictureRuns runs_;
    bool whole_ = true;
    // The register each palette index has in the image being written (0:
    // none yet), and the colours given registers, in order.
    int register_[256];
    std::vector<uint8_t> defined_;
    // A band's runs: picture column range, register, the band row's bit.
    struct BandRun {
        int x0, x1;
        int reg;
        int bit;
    };
    std::vector<BandRun> band_runs_;
    std::vector<std::pair<int, int>> events_;  // x, bit
    std::vector<bool> cell_rows_;              // the cell rows a frame changed
};

}  // namespace pc
