// What the web PC asks of the page it runs in. The page (talvex_page.js)
// owns the text console, the canvas, the keyboard and the pointer; these
// calls reach it through the program's JavaScript library (pc_library.js).
// All of them return at once: only the waits of the PC sleep, through
// Asyncify.
#pragma once

#include <cstdint>

extern "C" {

// Console bytes exactly as the program printed them.
void talvex_page_console_write(const char* text, int length);
void talvex_page_console_clear();

// The video mode: 0x13 shows the canvas, 0x03 the text console again.
void talvex_page_set_mode(int mode);

// Given once at the start: the 256 VGA colours (8-bit red, green, blue), and
// the PC's table of named keys as JSON ({"Enter":[13],"ArrowUp":[0,72],...}).
void talvex_page_set_palette(const uint8_t* rgb);
void talvex_page_set_keys(const char* json);

// Shows the 320 x 200 frame of palette indices.
void talvex_page_present(const uint8_t* frame);

// The oldest key code the page has taken in (0..255), or -1 when none.
int talvex_page_next_key();

// The oldest host key the page has taken in (1 full screen, 2 screenshot,
// 3 recording), or 0 when none.
int talvex_page_next_host_key();

// The pointer since the previous call: state[0], state[1] = motion in
// counts (positive right and down), state[2] = buttons (bit 0 left, bit 1
// right, bit 2 middle), state[3], state[4] = position in frame pixels,
// state[5] = the arrow keys held (1 left, 2 right, 4 up, 8 down).
void talvex_page_pointer(int32_t* state);

// The program showed (1) or hid (0) the mouse cursor; hidden, a click on
// the canvas captures the pointer (pointer lock).
void talvex_page_show_cursor(int shown);

// What the PC says to the user: the title of the page.
void talvex_page_set_title(const char* title);

// The host's notice over the stage ("saved talvex0001.png", the autopilot,
// the empty sky), for as long as the PC says; "" takes it away.
void talvex_page_notice(const char* text);

// What a key does, while the console has waited a while for one ("press
// any key to fly"): shown in the page's status line; "" takes it away.
void talvex_page_hint(const char* text);

// A capture file (a screenshot, a recording) is complete in the program's
// file system: the page hands it to the browser as a download.
void talvex_page_saved(const char* path);

// Whether the page's address asks for the autopilot (?autopilot, or
// ?autopilot=SEED): state[0] = 1 to fly it, state[1] = 1 when a seed is
// given, state[2] = the seed; state[3] = how long the key wait waits for a
// key before the autopilot flies (the attract mode), in milliseconds.
void talvex_page_autopilot(uint32_t* state);

// Non-zero when the page has started another run, so this one must stop.
int talvex_page_cancelled();

// The program ended with this exit status.
void talvex_page_ended(int status);
}
