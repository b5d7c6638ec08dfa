// What the program asks of the PC it runs on: the text console, the clock,
// the video BIOS and mouse driver interrupts, and the mode 13h frame.
//
// On a modern machine these are provided by the host layer (console and
// keys from the terminal or piped input, the frame in a window); unit tests
// link doubles of the same functions instead.
#pragma once

#include "pc/dos/frame.h"
#include "pc/dos/regs.h"

namespace pc {

// Clears the text console (only when standard output is a terminal).
void clrscr();

// Formatted print on the text console.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Waits for one key and returns its code (0..255), without echo. An extended
// key arrives as two codes: 0, then its scan code.
int getch();

// Non-zero when a key code is waiting; takes nothing from the queue.
int kbhit();

// Shows the frame, takes in pending input and returns ms milliseconds after
// it was called.
void delay(unsigned ms);

// Software interrupts: 0x10 (video BIOS: AX = 0013h mode 13h, AX = 0003h text
// mode) and 0x33 (mouse driver). Returns AX after the call.
int int86(int number, REGS* in, REGS* out);

// The mode 13h frame: 200 rows of 320 colour indices, top row first.
extern unsigned char* const vmem;

}  // namespace pc
