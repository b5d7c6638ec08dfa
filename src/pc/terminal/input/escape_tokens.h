// The escape sequences in the bytes a terminal sends, cut into tokens: bytes
// outside any sequence, whole control sequences (ESC [ ... final), SS3 keys
// (ESC O final), the Linux console's function keys (ESC [ [ final) and kitty
// graphics answers (ESC _ G ... ESC \). The key decoder and the graphics
// probe read the terminal through the same tokens, so a sequence ends, is cut
// short and is too long by one rule for both.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

struct EscapeToken {
    enum class Kind {
        none,            // nothing ended yet, or a sequence dropped
        byte,            // a byte outside any sequence (final_byte)
        typed,           // the start of a sequence cut short, as it came (bytes):
                         // ESC alone, ESC _, ESC O, ESC [ 1 ; ...
        csi,             // ESC [ bytes final_byte
        ss3,             // ESC O final_byte
        linux_function,  // ESC [ [ final_byte
        apc,             // a kitty graphics answer: bytes from its G, without ESC \.
    };
    Kind kind = Kind::none;
    uint8_t final_byte = 0;
    const uint8_t* bytes = nullptr;
    int length = 0;
};

// A sequence of more than this many bytes before its end (its final byte, or
// the ESC \ of an answer), counted from its ESC, is too long to be a key or
// an answer: it is read to its end and dropped. (The longest answer asked
// for, a device attributes report, is about 40 bytes.)
constexpr int escape_cut_off = 128;

class EscapeTokens {
public:
    // Reads one byte and returns what it ended. When again comes back true,
    // the byte did not belong to what ended (it cut a sequence off) and is
    // to be fed again: no byte is fed more than three times.
    //
    // An Esc always begins a new sequence: one begun before it was cut short
    // (no terminal sends an Esc inside a sequence) and is returned as typed.
    // Within a kitty answer an Esc may begin its end, ESC \; anything else
    // after it cuts the answer off, which is dropped. Other control bytes
    // inside a sequence cut it off too: it is dropped.
    EscapeToken feed(uint8_t byte, bool& again);

    // Ends a sequence begun: its bytes as typed (none for a kitty answer, or
    // the Esc alone when one came within it); then at rest.
    EscapeToken cut();

    // True while a sequence waits for its next byte; true for an Esc alone.
    bool pending() const { return state_ != State::ground; }
    bool lone_escape() const { return state_ == State::escape; }

    // The bytes of the sequence begun, as another reader must be fed them to
    // stand where this one stands (a sequence too long stays too long there).
    std::string begun() const;

    void reset()
    {
        state_ = State::ground;
        length_ = 0;
    }

private:
    enum class State { ground, escape, csi, ss3, linux_function, apc_start, apc, apc_escape };

    void keep(uint8_t byte)
    {
        if (length_ <= escape_cut_off)
            sequence_[length_++] = byte;
    }
    bool too_long() const { return length_ > escape_cut_off; }
    EscapeToken ended(EscapeToken::Kind kind, uint8_t final_byte, int skip);

    State state_ = State::ground;
    // The sequence so far, from its ESC; one byte beyond the cut-off tells
    // that it is too long.
    uint8_t sequence_[escape_cut_off + 1];
    int length_ = 0;
};

}  // namespace pc
