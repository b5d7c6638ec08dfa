// How GDI is told of a picture of 32-bit pixels (0x00RRGGBB), its top row
// first: for a DIB section drawn into and for StretchDIBits alike.
#pragma once

#include <windows.h>

namespace pc {

inline BITMAPINFO pixel_bitmap_info(int w, int h)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace pc
