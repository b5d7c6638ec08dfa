// The terminal's size, as the converter's progress line asks for it
// (TIOCGWINSZ): on Windows, the console window's, when the descriptor is a
// console.
#pragma once

#include <io.h>
#include <windows.h>

struct winsize {
    unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};

#define TIOCGWINSZ 0x5413

static inline int ioctl(int fd, unsigned long request, struct winsize* size)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (request != TIOCGWINSZ || !GetConsoleScreenBufferInfo((HANDLE)_get_osfhandle(fd), &info))
        return -1;
    size->ws_col = (unsigned short)(info.srWindow.Right - info.srWindow.Left + 1);
    size->ws_row = (unsigned short)(info.srWindow.Bottom - info.srWindow.Top + 1);
    size->ws_xpixel = size->ws_ypixel = 0;
    return 0;
}
