/*
 * Draws the text console with GDI into a bitmap in memory and reduces it to one brightness byte
 * per pixel. The constructor sets up the device context, bitmap, font and colours once; each
 * render reuses them and blackens the bitmap first, so nothing is left of the picture before. The
 * pixels are read straight from the bitmap's memory, and the cursor is added last, in the caller's
 * buffer alone.
 */
#include "pc/windows/window/console_font.h"

#include <cstring>

#include "pc/core/ports.h"
#include "pc/windows/window/pixel_bitmap.h"

namespace pc {

namespace {

constexpr int cell_width = console_picture_width / TextConsole::columns;
constexpr int cell_height = console_picture_height / TextConsole::rows;

}  // namespace

ConsoleFont::ConsoleFont()
{
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO info = pixel_bitmap_info(console_picture_width, console_picture_height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    if (bitmap_)
        old_bitmap_ = static_cast<HBITMAP>(SelectObject(dc_, bitmap_));
    for (const wchar_t* face : {L"Consolas", L"Courier New", L""}) {
        // A negative height asks for the height of the letters without their internal leading: 15
        // pixels here, one less than the cell's 16.
        font_ = CreateFontW(-cell_height + 1, cell_width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN,
                            face);
        if (font_)
            break;
    }
    if (font_)
        old_font_ = static_cast<HFONT>(SelectObject(dc_, font_));
    SetBkColor(dc_, RGB(0, 0, 0));
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, OPAQUE);
}

ConsoleFont::~ConsoleFont()
{
    // A font or bitmap must not be deleted while it is selected into a device context, so the old
    // ones go back in first and the context goes last.
    if (old_font_)
        SelectObject(dc_, old_font_);
    if (font_)
        DeleteObject(font_);
    if (old_bitmap_)
        SelectObject(dc_, old_bitmap_);
    if (bitmap_)
        DeleteObject(bitmap_);
    if (dc_)
        DeleteDC(dc_);
}

void ConsoleFont::render(const TextConsole& console, uint8_t* picture)
{
    // Without the bitmap's memory there is nothing to read back: the picture is black, without
    // even the cursor.
    if (!bits_) {
        std::memset(picture, 0, console_picture_width * console_picture_height);
        return;
    }
    const RECT all = {0, 0, console_picture_width, console_picture_height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (int row = 0; row < TextConsole::rows; row++) {
        wchar_t line[TextConsole::columns * 2];
        for (int column = 0; column < TextConsole::columns; column++) {
            const char32_t c = console.at(column, row);
            // Characters beyond the 16-bit plane show as '?', a cell each.
            line[column] = c < 0x10000 && !(c >= 0xD800 && c < 0xE000) ? wchar_t(c) : L'?';
        }
        // Every character in a cell of its own, whatever the font's width.
        INT advances[TextConsole::columns];
        for (INT& a : advances)
            a = cell_width;
        ExtTextOutW(dc_, 0, row * cell_height, ETO_OPAQUE | ETO_CLIPPED, nullptr, line, TextConsole::columns,
                    advances);
    }
    // GDI may hold drawing calls back in a batch; they must be finished before the loop reads the
    // bitmap's memory directly.
    GdiFlush();
    for (int i = 0; i < console_picture_width * console_picture_height; i++) {
        const uint32_t p = bits_[i];
        // The brightest of the three channels: text drawn white on black.
        const uint8_t r = p >> 16, g = p >> 8, b = p;
        picture[i] = r > g ? (r > b ? r : b) : (g > b ? g : b);
    }
    // The cursor: the cell's two lowest lines but one, as the VGA drew it.
    const int cx = console.cursor_column(), cy = console.cursor_row();
    if (cx >= 0 && cx < TextConsole::columns && cy >= 0 && cy < TextConsole::rows) {
        for (int y = cell_height - 3; y < cell_height - 1; y++)
            std::memset(picture + (cy * cell_height + y) * console_picture_width + cx * cell_width, 255, cell_width);
    }
}

}  // namespace pc
