#include "pc/capture/encoders/gif_lzw.h"

#include <cstring>

namespace pc {

namespace {

// Where the search for a (code, pixel) key starts: Fibonacci hashing of its
// 20 bits onto the 13 bits of the table.
inline unsigned first_slot(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

}  // namespace

GifLzw::GifLzw()
{
    std::memset(hash_, 0xFF, sizeof hash_);
    for (int pixel = 0; pixel < 256; pixel++) {
        zero_head_[pixel] = zero_tail_[pixel] = uint16_t(pixel);
        zero_count_[pixel] = 0;
    }
}

void GifLzw::begin(std::vector<unsigned char>& out, unsigned char run_pixel)
{
    out_ = &out;
    run_pixel_ = run_pixel;
    out.push_back(8);  // the minimum code size: pixels of 8 bits
    block_at_ = out.size();
    out.push_back(0);
    bits_ = 0;
    bit_count_ = 0;
    clear_table();
    write_code(clear_code);
    current_ = none;
    run_ = 0;
}

void GifLzw::end()
{
    if (current_ != none) {
        write_code(current_);
        // The decoder makes a code on reading this one too, as for every
        // code but the first after a clear, and widens its codes when that
        // code needs it: the end code comes at the width it reads.
        if (next_code_ < codes && next_code_ == 1 << code_bits_)
            code_bits_++;
    }
    write_code(end_code);
    if (bit_count_ > 0)
        write_byte(static_cast<unsigned char>(bits_));
    bits_ = 0;
    bit_count_ = 0;
    // An empty sub-block ends the data; the one just started may be it.
    if ((*out_)[block_at_] != 0)
        out_->push_back(0);
    current_ = none;
}

void GifLzw::clear_table()
{
    for (int code = first_free; code < next_code_; code++) {
        if (made_slot_[code] == in_zero_chain) {
            zero_child_[made_prefix_[code]] = 0;
            zero_tail_[zero_head_[code]] = zero_head_[code];
        } else if (made_slot_[code] >= 0) {
            hash_[made_slot_[code]] = empty;
        }
    }
    next_code_ = first_free;
    code_bits_ = 9;
    longest_run_ = 1;
    zero_runs_[1] = run_pixel_;  // the code of the run pixel alone
}

void GifLzw::write_code(unsigned code)
{
    bits_ |= uint64_t(code) << bit_count_;
    bit_count_ += code_bits_;
    while (bit_count_ >= 8) {
        write_byte(static_cast<unsigned char>(bits_));
        bits_ >>= 8;
        bit_count_ -= 8;
    }
}

void GifLzw::write_byte(unsigned char byte)
{
    std::vector<unsigned char>& out = *out_;
    if (out[block_at_] == 255) {
        block_at_ = out.size();
        out.push_back(0);
    }
    out.push_back(byte);
    out[block_at_]++;
}

void GifLzw::end_string(unsigned char pixel, unsigned slot)
{
    write_code(current_);
    // The table is cleared when it holds 4095 codes, before the last one is
    // made, as giflib's encoder does: the data is then byte for byte what
    // giflib would write.
    if (next_code_ == codes - 1) {
        write_code(clear_code);
        clear_table();
        return;
    }
    // The decoder reads the code after this one at the width of the code
    // made now.
    if (next_code_ == 1 << code_bits_)
        code_bits_++;
    const int code = next_code_++;
    made_prefix_[code] = current_;
    if (pixel == run_pixel_ && run_ > 0) {
        // current_ is the longest run of zeros: this one is longer.
        zero_runs_[++longest_run_] = uint16_t(code);
        made_slot_[code] = in_zero_runs;
    } else if (pixel == run_pixel_) {
        const uint16_t head = zero_head_[current_];
        zero_child_[current_] = uint16_t(code);
        zero_head_[code] = head;
        zero_count_[code] = uint16_t(zero_count_[current_] + 1);
        zero_tail_[head] = uint16_t(code);
        made_slot_[code] = in_zero_chain;
    } else {
        hash_[slot] = ((uint32_t(current_) << 8 | pixel) << 12) | uint32_t(code);
        zero_head_[code] = zero_tail_[code] = uint16_t(code);
        zero_count_[code] = 0;
        made_slot_[code] = int16_t(slot);
    }
}

void GifLzw::put_other(unsigned char pixel)
{
    if (current_ == none) {
        current_ = pixel;
        run_ = 0;
        return;
    }
    const uint32_t key = uint32_t(current_) << 8 | pixel;
    unsigned slot = first_slot(key);
    for (uint32_t entry; (entry = hash_[slot]) != empty; slot = (slot + 1) & (hash_size - 1)) {
        if (entry >> 12 == key) {
            current_ = uint16_t(entry & 0xFFF);
            run_ = 0;
            return;
        }
    }
    end_string(pixel, slot);
    current_ = pixel;
    run_ = 0;
}

void GifLzw::put_zeros(int count)
{
    if (count <= 0)
        return;
    if (current_ == none) {
        current_ = run_pixel_;
        run_ = 1;
        count--;
    }
    while (count > 0) {
        if (run_ > 0) {
            // A run of zeros goes on: as far as the longest run in the table
            // at once, then that run's code ends and a longer one is made.
            const int room = longest_run_ - run_;
            if (count <= room) {
                run_ += count;
                current_ = zero_runs_[run_];
                return;
            }
            count -= room;
            current_ = zero_runs_[longest_run_];
        } else {
            // Along the chain of current_'s string followed by zeros: to its
            // end at once when the run goes past it.
            const int at = zero_count_[current_];
            const uint16_t tail = zero_tail_[zero_head_[current_]];
            const int length = zero_count_[tail];
            if (at + count == length) {
                current_ = tail;
                return;
            }
            if (at + count < length) {
                for (; count > 0; count--)
                    current_ = zero_child_[current_];
                return;
            }
            count -= length - at;
            current_ = tail;
        }
        end_string(run_pixel_, 0);
        current_ = run_pixel_;
        run_ = 1;
        count--;
    }
}

}  // namespace pc
