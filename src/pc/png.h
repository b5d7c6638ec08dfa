// Pictures of the mode 13h frame as PNG files: 320 x 200, 8-bit indexed with
// the 256 VGA colours as the palette (so the indices are kept exactly), and a
// pHYs chunk giving the 5:6 pixel aspect, so that viewers show the picture
// with the 4:3 shape it had on a CRT.
#pragma once

#include <string>

namespace pc {

// What to do when a file of that name is already there.
enum class Existing { replace, keep };

// Writes the frame (320 x 200 palette indices) to path. The picture is
// written under a temporary name in the same directory first and then put
// in place, so path never holds a partial picture. With Existing::keep an
// existing file is left alone and the call fails with EEXIST in error_number.
// On failure returns false and says why.
bool write_frame_png(const std::string& path, const unsigned char* frame, Existing existing,
                     std::string& why, int& error_number);

// The encoded picture alone, for callers that keep it elsewhere.
bool encode_frame_png(const unsigned char* frame, std::string& png, std::string& why);

}  // namespace pc
