// What the host's two deflate writers share (the pictures' zlib streams,
// pc/deflate.cpp, and the kitty pictures' streams told as runs,
// pc/terminal/run_deflate.cpp): RFC 1951's length and distance codes, a
// writer of bits least significant first, and the zlib stream's frame
// (RFC 1950).
#pragma once

#include <cstdint>
#include <string>

namespace pc::deflate {

// Length codes 257..285: the first length of each and its extra bits.
constexpr int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 0..29.
constexpr int distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                   33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr uint32_t adler_modulus = 65521;

// The code of a length (3..258) and of a distance (1..32768).
inline int length_code(int length)
{
    int c = 28;
    while (length_base[c] > length)
        c--;
    return c;
}
inline int distance_code_of(int distance)
{
    int c = 29;
    while (distance_base[c] > distance)
        c--;
    return c;
}

// A Huffman code of length bits turned round, as deflate sends codes most
// significant bit first.
inline uint32_t reversed_code(uint32_t code, int length)
{
    uint32_t reversed = 0;
    for (int i = 0; i < length; i++)
        reversed |= ((code >> i) & 1) << (length - 1 - i);
    return reversed;
}

// Writes bits least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}

    // At most 48 bits at a time.
    void put(uint64_t value, int count)
    {
        buffer_ |= value << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(char(buffer_ & 0xFF));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }

    // A Huffman code, most significant bit first.
    void code(uint32_t value, int length) { put(reversed_code(value, length), length); }

    // The last byte, its unused bits zero.
    void flush()
    {
        if (filled_ > 0)
            out_.push_back(char(buffer_ & 0xFF));
        buffer_ = 0;
        filled_ = 0;
    }

private:
    std::string& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

// The zlib stream's first two bytes: deflate with a 32 kB window, no
// dictionary (0x7801 % 31 == 0).
inline void zlib_header(std::string& out)
{
    out.push_back(char(0x78));
    out.push_back(char(0x01));
}

// Its last four: the Adler-32 of the data, most significant byte first.
inline void zlib_trailer(uint32_t adler, std::string& out)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((adler >> shift) & 0xFF));
}

}  // namespace pc::deflate
