// A list of key codes in arrival order, as a decoder of input (the terminal's
// bytes, the window's key events) produces them: plain codes, and extended
// keys as two codes, 0 and the BIOS scan code. The PC moves them into its
// keyboard buffer (pc/key_buffer.h), which holds what the BIOS held.
#pragma once

#include <cstdint>

namespace pc {

// BIOS scan codes of the extended keys.
namespace scan {
constexpr uint8_t up = 72, down = 80, left = 75, right = 77;
constexpr uint8_t home = 71, end = 79, page_up = 73, page_down = 81;
constexpr uint8_t insert = 82, del = 83, shift_tab = 15;
constexpr uint8_t f1 = 59, f10 = 68, f11 = 133, f12 = 134;
}  // namespace scan

class KeyQueue {
public:
    static constexpr int capacity = 1024;

    // Adds one code; a full list drops it.
    void push(uint8_t code)
    {
        if (count_ == capacity)
            return;
        codes_[(first_ + count_) % capacity] = code;
        count_++;
    }
    // An extended key is kept whole or not at all.
    void push_extended(uint8_t scan_code)
    {
        if (count_ + 2 > capacity)
            return;
        push(0);
        push(scan_code);
    }
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    // The oldest code; the list must not be empty.
    int pop()
    {
        const int code = codes_[first_];
        first_ = (first_ + 1) % capacity;
        count_--;
        return code;
    }
    void clear() { first_ = count_ = 0; }

private:
    uint8_t codes_[capacity];
    int first_ = 0;
    int count_ = 0;
};

}  // namespace pc
