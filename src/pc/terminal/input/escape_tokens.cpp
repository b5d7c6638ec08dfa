#include "pc/terminal/input/escape_tokens.h"

namespace pc {

namespace {

constexpr uint8_t esc = 27;
const uint8_t lone_esc[1] = {esc};

bool is_final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
// Parameter and intermediate bytes of a control sequence.
bool is_inside(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

EscapeToken EscapeTokens::ended(EscapeToken::Kind kind, uint8_t final_byte, int skip)
{
    const bool dropped = too_long();
    state_ = State::ground;
    const int length = length_;
    length_ = 0;
    if (dropped)
        return {};
    return {kind, final_byte, sequence_ + skip, length - skip};
}

EscapeToken EscapeTokens::feed(uint8_t byte, bool& again)
{
    again = false;
    if (byte == esc && state_ != State::apc && state_ != State::apc_escape) {
        if (state_ == State::ground) {
            state_ = State::escape;
            length_ = 0;
            keep(esc);
            return {};
        }
        again = true;
        return cut();
    }
    // What a byte that fits no sequence does to the one begun: it is let go
    // (typed) or dropped, and the byte read anew.
    auto read_anew = [&](bool typed) {
        again = true;
        if (typed)
            return cut();
        reset();
        return EscapeToken{};
    };
    switch (state_) {
    case State::ground:
        return {EscapeToken::Kind::byte, byte, nullptr, 0};

    case State::escape:
        // ESC and anything else is an Esc and then that key (Alt+key).
        if (byte != '[' && byte != 'O' && byte != '_')
            return read_anew(true);
        keep(byte);
        state_ = byte == '[' ? State::csi : byte == 'O' ? State::ss3 : State::apc_start;
        return {};

    case State::apc_start:
        // ESC _ G begins a kitty graphics answer; ESC _ and anything else
        // were typed (Alt+_).
        if (byte != 'G')
            return read_anew(true);
        keep(byte);
        state_ = State::apc;
        return {};

    case State::apc:
        if (byte == esc)
            state_ = State::apc_escape;
        else
            keep(byte);
        return {};

    case State::apc_escape:
        if (byte == '\\')
            return ended(EscapeToken::Kind::apc, 0, 2);
        // Cut off by another sequence: the answer is dropped, that one read.
        state_ = State::escape;
        length_ = 0;
        keep(esc);
        again = true;
        return {};

    case State::ss3:
        if (is_final(byte))
            return ended(EscapeToken::Kind::ss3, byte, 2);
        return read_anew(false);

    case State::linux_function:
        if (is_final(byte))
            return ended(EscapeToken::Kind::linux_function, byte, 3);
        return read_anew(false);

    case State::csi:
        if (length_ == 2 && byte == '[') {
            keep(byte);
            state_ = State::linux_function;
            return {};
        }
        if (is_inside(byte)) {
            keep(byte);
            return {};
        }
        if (is_final(byte))
            return ended(EscapeToken::Kind::csi, byte, 2);
        return read_anew(false);
    }
    return {};
}

EscapeToken EscapeTokens::cut()
{
    const State state = state_;
    const bool dropped = too_long();
    const int length = length_;
    reset();
    switch (state) {
    case State::ground:
    case State::apc:
        return {};
    case State::apc_escape:
        // The answer is dropped; the Esc within it was typed.
        return {EscapeToken::Kind::typed, 0, lone_esc, 1};
    default:
        if (dropped)
            return {};
        return {EscapeToken::Kind::typed, 0, sequence_, length};
    }
}

std::string EscapeTokens::begun() const
{
    std::string bytes(reinterpret_cast<const char*>(sequence_), size_t(state_ == State::ground ? 0 : length_));
    if (state_ == State::apc_escape)
        bytes += char(esc);
    return bytes;
}

}  // namespace pc
