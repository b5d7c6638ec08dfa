// Pictures of the mode 13h frame as PNG files, 8-bit indexed with the VGA
// colours as the palette (so the indices are kept exactly; it ends at the
// highest index the picture uses): the frame itself, 320 x 200 with a pHYs
// chunk giving the 5:6 pixel aspect (for tools that compare frames), or as
// it looked on a 4:3 screen, each pixel a block of 5 x 6, 1600 x 1200 (for
// people: most viewers ignore the pHYs chunk); and the console as a window
// shows it, at the same size, with all 256 greys.
#pragma once

#include <string>

#include "pc/capture/capture_files.h"

namespace pc {

// The frame exactly, or as a 4:3 screen showed it.
enum class PictureSize { frame, screen };

// Each frame pixel of a PictureSize::screen picture is this block.
constexpr int screen_block_width = 5;
constexpr int screen_block_height = 6;

// Writes the frame (320 x 200 palette indices) to path. The picture is
// written under a temporary name in the same directory first and then put
// in place, so path never holds a partial picture. With Existing::keep an
// existing file is left alone and the call fails with EEXIST in error_number.
// On failure returns false and says why.
bool write_frame_png(const std::string& path, const unsigned char* frame, Existing existing,
                     std::string& why, int& error_number, PictureSize size = PictureSize::frame);

// The encoded picture alone, for callers that keep it elsewhere.
bool encode_frame_png(const unsigned char* frame, std::string& png, std::string& why,
                      PictureSize size = PictureSize::frame);

// The console's text-mode picture (console_picture_width x
// console_picture_height brightnesses, pc/ports.h) as a 4:3 screen showed
// it, 1600 x 1200 like the frame's PictureSize::screen (each console pixel
// 2 or 3 pixels wide and 3 high), 8-bit indexed: index b is the text's
// light grey at brightness b / 255.
bool encode_console_png(const unsigned char* brightness, std::string& png, std::string& why);

}  // namespace pc
