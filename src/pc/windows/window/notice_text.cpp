/*
 * Makes the notice's picture in one call that keeps no GDI object afterwards. The line is measured
 * first, the bitmap is made just large enough for it, and the text is drawn there and copied out
 * as coverage. When there is nothing to draw, or the device context or bitmap cannot be made, the
 * coverage stays empty.
 */
#include "pc/windows/window/notice_text.h"

#include <windows.h>

#include <algorithm>

#include "pc/windows/window/pixel_bitmap.h"
#include "pc/windows/window/win_text.h"

namespace pc {

namespace {

constexpr int rows_of_text = 25;  // a text row of the VGA's: 16 of 400
constexpr int smallest_height = 10;

}  // namespace

NoticePicture notice_text(const std::string& text, int w, int h)
{
    NoticePicture notice;
    if (text.empty() || w <= 0 || h <= 0)
        return notice;
    // A picture 400 high gives letters of 16 and a pad of 8; one 200 high would give 8, so the
    // smallest height of 10 holds.
    const int height = std::max(smallest_height, h / rows_of_text);
    const int pad = height / 2;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return notice;
    HFONT font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    HGDIOBJ old_font = SelectObject(dc, font);
    // Control characters have no letter: they show as '?'.
    std::wstring line = wide(text);
    // This replaces null characters too, so none inside the text can end the line early when it is
    // drawn up to its terminator.
    for (wchar_t& c : line)
        if (c < 0x20 || c == 0x7F)
            c = L'?';
    RECT measured = {0, 0, std::max(1, w - 2 * pad), height * 2};
    // This call only measures: it sets the rectangle to the text's size and writes any shortening
    // with an ellipsis back into the line.
    DrawTextW(dc, line.c_str(), int(line.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
    const int bw = std::min(w, int(measured.right) + 2 * pad);
    const int bh = std::min(h, int(measured.bottom) + pad);
    const BITMAPINFO info = pixel_bitmap_info(bw, bh);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        std::fill_n(static_cast<uint32_t*>(bits), size_t(bw) * size_t(bh), 0u);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT into = {pad, pad / 2, bw - pad, bh};
        DrawTextW(dc, line.c_str(), -1, &into, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_CENTER);
        GdiFlush();
        notice.coverage.resize(size_t(bw) * size_t(bh));
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        // White text smoothed in greys on black has equal channels, so the lowest byte alone is
        // the coverage.
        for (size_t i = 0; i < notice.coverage.size(); i++)
            notice.coverage[i] = uint8_t(p[i] & 0xFF);
        // With w = 640, h = 400, a pad of 8 and a box of 200 x 24, the box lands at x = 220, y =
        // 368.
        notice.at = Rect{(w - bw) / 2, h - bh - pad, bw, bh};
        SelectObject(dc, old_bitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    SelectObject(dc, old_font);
    DeleteObject(font);
    DeleteDC(dc);
    return notice;
}

}  // namespace pc
