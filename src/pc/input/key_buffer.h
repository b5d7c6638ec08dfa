// The keyboard buffer as the BIOS kept it: room for 15 keystrokes, in the
// order they were typed. A plain key is one keystroke with its code; an
// extended key (an arrow, a function key) is one keystroke that reads as two
// codes, 0 and then its scan code. A keystroke that finds the buffer full is
// dropped, as the BIOS dropped it (with a beep), so a flood of auto-repeat or
// a long paste never leaves a backlog in front of the next key.
#pragma once

#include <cstdint>

namespace pc {

class KeyBuffer {
public:
    static constexpr int capacity = 15;

    // Adds a keystroke; false when the buffer is full and it was dropped.
    bool push(uint8_t code) { return put(Keystroke{code, 0, false}); }
    bool push_extended(uint8_t scan_code) { return put(Keystroke{0, scan_code, true}); }

    // Whether a code can be read: a keystroke, or the scan code of an
    // extended key whose 0 was read.
    bool empty() const { return count_ == 0 && !scan_pending_; }
    // Keystrokes waiting (an extended key half read counts no more).
    int keystrokes() const { return count_; }
    int room() const { return capacity - count_; }

    // The next code; there must be one.
    int pop()
    {
        if (scan_pending_) {
            scan_pending_ = false;
            return scan_;
        }
        const Keystroke k = strokes_[first_];
        first_ = (first_ + 1) % capacity;
        count_--;
        if (k.extended) {
            scan_ = k.scan;
            scan_pending_ = true;
        }
        return k.code;
    }

    void clear()
    {
        first_ = count_ = 0;
        scan_pending_ = false;
    }

    // Keystrokes taken in so far (dropped ones too): how the host tells that
    // someone typed.
    unsigned long typed() const { return typed_; }

private:
    struct Keystroke {
        uint8_t code;
        uint8_t scan;
        bool extended;
    };

    bool put(Keystroke k)
    {
        typed_++;
        if (count_ == capacity)
            return false;
        strokes_[(first_ + count_) % capacity] = k;
        count_++;
        return true;
    }

    Keystroke strokes_[capacity] = {};
    int first_ = 0;
    int count_ = 0;
    bool scan_pending_ = false;
    uint8_t scan_ = 0;
    unsigned long typed_ = 0;
};

}  // namespace pc
