// The register block of a software interrupt call: a word view x and a byte
// view h over the same storage (al is the low byte of ax, ah the high one).
#pragma once

#include <cstdint>

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};

struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};

union REGS {
    WORDREGS x;
    BYTEREGS h;
};
