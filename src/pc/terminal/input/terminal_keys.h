// The decoder that turns the bytes a terminal sends into key codes: escape
// sequences become extended keys (0 and the BIOS scan code), and mouse
// reports go to a sink of their own.
#pragma once

#include <cstdint>

#include "pc/input/host_key.h"
#include "pc/input/key_queue.h"
#include "pc/terminal/input/escape_tokens.h"

namespace pc {

// A mouse report a terminal sent (SGR form: ESC [ < b ; x ; y M or m).
struct TerminalMouse {
    int button;   // the report's button field as sent
    int column;   // 1-based cell column
    int row;      // 1-based cell row
    bool release; // final byte 'm'
};

// Turns terminal input bytes into key codes. Escape sequences are collected
// until they are complete; a lone Esc is told from the start of a sequence by
// the caller, who calls flush() when no byte followed within a short time.
class TerminalKeys {
public:
    // Where mouse reports go; nullptr drops them.
    using MouseSink = void (*)(void* context, const TerminalMouse& report);
    void on_mouse(MouseSink sink, void* context)
    {
        mouse_sink_ = sink;
        mouse_context_ = context;
    }

    // Where the host's own keys go (Ctrl+F5 a screenshot, Ctrl+F6 or Ctrl+Alt+F5 a
    // recording: a terminal has no PrintScreen to send); nullptr drops them.
    using HostKeySink = void (*)(void* context, HostKey key);
    void on_host_key(HostKeySink sink, void* context)
    {
        host_sink_ = sink;
        host_context_ = context;
    }

    void feed(uint8_t byte, KeyQueue& keys);

    // Releases a pending Esc, or the bytes of a sequence cut short, as plain
    // key codes: nothing typed is lost. A mouse report cut short (ESC [ <),
    // or a kitty graphics answer (ESC _ G ...), was never typed and is
    // dropped. (An Esc fed in the middle of a sequence does the same first:
    // the Esc itself is never lost.)
    void flush(KeyQueue& keys);

    // True while an Esc, a sequence or a character waits for its next byte.
    bool pending() const { return tokens_.pending() || utf8_need_ > 0; }

    // How long after the last byte the caller waits before flush(): a lone
    // Esc is told from the start of a sequence quickly; a sequence already
    // begun (ESC [ ...) is given time to arrive whole, as it may come split
    // over a slow connection.
    int wait_ms() const { return tokens_.lone_escape() ? 50 : 500; }

private:
    // The terminal's answers to the display's questions (device attributes,
    // DECRPM, sizes, XTSMGRAPHICS, kitty graphics) are sequences that make
    // no key.
    void take(const EscapeToken& token, KeyQueue& keys);
    void take_byte(uint8_t byte, KeyQueue& keys);
    void finish_csi(const uint8_t* parameters, int n, uint8_t final_byte, KeyQueue& keys);

    EscapeTokens tokens_;
    // The bytes of a UTF-8 character being collected (need 0: none).
    uint8_t utf8_[4];
    int utf8_have_ = 0;
    int utf8_need_ = 0;
    MouseSink mouse_sink_ = nullptr;
    void* mouse_context_ = nullptr;
    HostKeySink host_sink_ = nullptr;
    void* host_context_ = nullptr;
};

}  // namespace pc
