// The picture data of one GIF image: 8-bit pixels packed by the GIF flavour
// of LZW (codes of 9 to 12 bits that widen as the table grows, a clear code
// at the start and whenever the table of 4096 codes is full, the end code),
// cut into the format's data sub-blocks of at most 255 bytes.
//
// A frame of the flight is a black sky with a few hundred stars, so most
// pixels come in long runs of one index, the image's run pixel (0, black,
// or the transparent index that leaves what did not change). put_run hands
// such a run over as its length: the table always holds the runs of that
// pixel of every length up to the longest one made so far, so a run costs a
// step for each code it ends in, not one for each pixel. Any other pixel is
// looked up in a hash table. (Below, "zero" is the run pixel.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class GifLzw {
public:
    GifLzw();

    // Starts an image's data at the end of out: the minimum code size (8)
    // and a clear code. The bytes go to out until end(). Runs of run_pixel
    // are the image's long ones.
    void begin(std::vector<unsigned char>& out, unsigned char run_pixel = 0);

    // The next pixel of the image, left to right and top to bottom.
    void put(unsigned char pixel)
    {
        if (pixel == run_pixel_)
            put_zeros(1);
        else
            put_other(pixel);
    }

    // The next count pixels, all the same.
    void put_run(unsigned char pixel, int count)
    {
        if (pixel == run_pixel_) {
            put_zeros(count);
            return;
        }
        for (int i = 0; i < count; i++)
            put_other(pixel);
    }

    // The last code, the end code and the empty sub-block that closes the
    // data.
    void end();

private:
    static constexpr int codes = 4096;       // 12-bit codes at most
    static constexpr int clear_code = 256;
    static constexpr int end_code = 257;
    static constexpr int first_free = 258;
    static constexpr int hash_size = 8192;  // more than twice the codes
    static constexpr uint32_t empty = 0xFFFFFFFF;
    static constexpr uint16_t none = 0xFFFF;

    void put_zeros(int count);
    void put_other(unsigned char pixel);
    // Writes the code matched so far and makes the code for it followed by
    // pixel (a pixel other than 0 goes to the free hash slot found for it),
    // or writes a clear code when the table is full.
    void end_string(unsigned char pixel, unsigned slot);
    void clear_table();
    void write_code(unsigned code);
    void write_byte(unsigned char byte);

    std::vector<unsigned char>* out_ = nullptr;
    unsigned char run_pixel_ = 0;
    std::size_t block_at_ = 0;  // the length byte of the sub-block being filled
    uint64_t bits_ = 0;    // bits not yet whole bytes, the first lowest
    int bit_count_ = 0;

    int code_bits_ = 9;
    int next_code_ = first_free;
    uint16_t current_ = none;  // the code of the pixels matched so far
    int run_ = 0;              // current_ is the run of run_ zeros (0: some other string)
    int longest_run_ = 1;      // zero_runs_[1..longest_run_] are in the table

    // The table. A code's string followed by 0 is found in zero_child_
    // (0: not made yet: no code made is 0); followed by anything else, in
    // the hash table: (code << 8 | pixel) << 12 | code made, or empty.
    uint16_t zero_child_[codes] = {};
    uint32_t hash_[hash_size];
    // The strings S, S0, S00, ... of a string S that does not end in 0 form
    // a chain that only grows at its end. zero_head_ is the code of S for
    // each of them and zero_count_ the number of zeros after it; zero_tail_
    // the code of the longest, for S. A run of zeros after S goes to that
    // end of the chain at once.
    uint16_t zero_head_[codes];
    uint16_t zero_count_[codes];
    uint16_t zero_tail_[codes];
    // The runs of zeros: the code of 0 repeated n times (1..longest_run_).
    uint16_t zero_runs_[codes + 1] = {};
    // For each code made, where it was put, so that a clear empties only
    // what is filled: its prefix, and the hash slot or one of these.
    static constexpr int16_t in_zero_chain = -1;
    static constexpr int16_t in_zero_runs = -2;
    uint16_t made_prefix_[codes] = {};
    int16_t made_slot_[codes] = {};
};

}  // namespace pc
