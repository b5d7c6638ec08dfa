// The text console as the VGA's text mode drew it: 80 x 25 cells of 8 x 16
// pixels, light grey on black, drawn by GDI with a monospace font of the
// system (Consolas, else Courier New, else whatever fixed-pitch font GDI
// picks), a picture of 640 x 400 brightnesses that the window scales as it
// scales the frame.
#pragma once

#include <windows.h>

#include <cstdint>

#include "pc/core/text_console.h"

namespace pc {

class ConsoleFont {
public:
    ConsoleFont();
    ~ConsoleFont();
    ConsoleFont(const ConsoleFont&) = delete;
    ConsoleFont& operator=(const ConsoleFont&) = delete;

    // The picture of the console (640 x 400, rows top first), with the
    // cursor as an underline in its cell.
    void render(const TextConsole& console, uint8_t* picture);

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr, old_bitmap_ = nullptr;
    HFONT font_ = nullptr, old_font_ = nullptr;
    uint32_t* bits_ = nullptr;
};

}  // namespace pc
