// The frame in a terminal that speaks the kitty graphics protocol: one image
// of the picture's own device pixels (24-bit RGB, zlib-compressed: o=z), put
// at the picture's first cell with the pixel offset within it, so the
// terminal scales nothing and every frame pixel is an exact block. Later
// frames edit the image's rows that changed in place (a=f on its root frame),
// so the terminal holds one image the whole flight; the way out deletes it.
// Every edit fits one chunk: kitty (0.26) does not repaint after an edit
// that came in several.
#pragma once

#include <string>

#include "pc/core/palette.h"
#include "pc/terminal/pixels/pixel_picture.h"
#include "pc/terminal/pixels/run_deflate.h"

namespace pc {

// The picture's image and placement numbers in the terminal.
constexpr unsigned kitty_image_id = 31262;
constexpr unsigned kitty_placement_id = 1;

// Longest payload of one graphics command (base64 characters); longer data
// goes in chunks (m=1 ... m=0).
constexpr int kitty_chunk = 4096;

class KittyPicture {
public:
    explicit KittyPicture(const Rgb* palette);

    // The pane (all its rows hold the picture: the image does not move the
    // cursor, so nothing scrolls). A change draws the next frame whole.
    void set_pane(const PixelPane& pane);
    const PixelPicture& picture() const { return picture_; }

    // The terminal's picture is not known any more (its screen was cleared):
    // the next update clears the screen and sends the image whole.
    void invalidate() { whole_ = true; }

    // Appends what brings the terminal's picture up to frame. changed: the
    // frame rows that may differ from the frame of the last update. Appends
    // nothing when nothing changed, or when the pane has no pixels.
    void update(const unsigned char* frame, const FrameRows& changed, std::string& out);

    // Deletes the image and frees its data in the terminal.
    static const char* remove_text();

private:
    // Compresses the picture's rows [first, end), columns [left, right), into data_.
    void compress(int first, int end, int left, int right);
    void send_whole(std::string& out);
    // Edits of that rectangle, each in one chunk: bands of rows, a band
    // split further when it does not fit.
    void send_edit(int first, int end, int left, int right, std::string& out);
    void send_band(int first, int end, int left, int right, std::string& out);

    PixelPane pane_;
    PixelPicture picture_;
    PictureRuns runs_;
    RunDeflate deflate_;
    std::string data_;  // one command's compressed rows
    std::string keys_;  // an edit's keys
    bool whole_ = true;
};

}  // namespace pc
