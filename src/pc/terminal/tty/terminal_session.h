// The terminal session the program was started from: raw keyboard input
// while the program runs, and the settings put back on every way out.
#pragma once

#include <cstddef>

#include "pc/input/input.h"
#include "pc/terminal/input/terminal_keys.h"

namespace pc::terminal {

// Takes over standard input when it is a terminal: no echo, no line editing,
// Ctrl+C and Ctrl+Z keep their signals. Installs the restoring handlers for
// normal exit, SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals.
// Safe to call more than once.
void start();

// The keys typed where a flight in the terminal is shown, when standard
// input is a pipe: the controlling terminal (/dev/tty) is read beside the
// pipe from now on, in raw mode as standard input would be (and put back on
// every way out), so that Esc, the other keys and the mouse reach the flight
// however long the pipe lasts, and after its end. Only when that terminal is
// the one on standard output. True when the terminal's keys are read (at
// once when standard input is the terminal); false when there is no such
// terminal, and the keys come from the pipe alone.
bool take_terminal_keys();

// Puts the terminal back as it was (settings, and the text given to
// set_restore_text, which a stalled terminal is given a short while to
// take). Async-signal-safe and idempotent.
void restore();

// The console's last byte left the cursor in the middle of a line (true)
// or at the start of one. When the program ends, any way, with standard
// output a terminal, an open line is ended with a line end; piped output
// is left as it was written.
void set_line_open(bool open);

// Ends an open line now (before a message on standard error, say).
void end_line();

// Writes to the terminal what it takes now, without waiting; returns how
// many bytes it took (fewer than n when it is busy or stalled).
size_t write_now(const char* text, size_t n);

// Writes all of text, waiting at most wait_ms milliseconds for a terminal
// that does not take it; false when it gave up. Async-signal-safe.
bool write_within(const char* text, size_t n, int wait_ms);

bool input_is_terminal();
bool output_is_terminal();

// Text written to the terminal by restore(), before the settings are put
// back: a display backend that changed the screen (alternate screen, mouse
// modes, colours, hidden cursor) registers how to undo it. nullptr clears it.
// The text must stay valid until it is replaced.
void set_restore_text(const char* text);

// A function called (outside signal context) after the program resumes from
// a stop of any kind (Ctrl+Z, SIGSTOP) in the terminal's foreground, once
// raw mode is taken again, to set the screen up and redraw what it shows.
void on_resume(void (*callback)());

// Reads what standard input has, into the input: through the key decoder
// when it is a terminal (keys, the host's keys, and mouse reports for
// whoever takes them from decoder()), byte for byte otherwise; and the
// terminal taken by take_terminal_keys() as a terminal. Waits up to
// wait_ms milliseconds for the first byte (0: do not wait). A terminal is
// read empty, and the keys that find the keyboard buffer full are dropped,
// as the BIOS dropped them; a pipe is read only as far as the buffer has
// room, so a long pipe is taken in as the program asks for keys and nothing
// is lost. Returns whether it waited for input (it does not once the input
// has ended).
bool read_input(Input& input, int wait_ms);

// Reads what the terminal sends, as bytes, past the key decoder (the
// display reads its answers to its questions so). Waits up to wait_ms
// milliseconds for the first byte. Returns how many bytes it read, 0 when
// none came, -1 when no terminal's keys are read or it hung up.
int read_raw(unsigned char* bytes, size_t n, int wait_ms);

// Takes in bytes the terminal sent that were read past the key decoder (by
// read_raw) and were no answer: through the decoder into the input, as
// read_input takes what it reads (the keys that find the buffer full are
// dropped).
void take_typed(const char* bytes, size_t n, Input& input);

// True once the keys have ended: piped input at its end (with no terminal
// taken beside it), or a terminal that hung up.
bool input_ended();

// The decoder of terminal bytes, for a backend that takes mouse reports.
TerminalKeys& decoder();

}  // namespace pc::terminal
