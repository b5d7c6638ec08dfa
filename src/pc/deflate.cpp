/*
 * Packs bytes into a zlib stream made of a single deflate block with fixed Huffman codes, and
 * computes CRC-32 checksums separately. zlib_compress() looks for repeats at just two distances,
 * one byte back and one row back, which suits image rows and needs no search table. Literals and
 * matches go through one BitWriter that appends to the caller's string; the Adler-32 of the
 * uncompressed bytes follows once the last partial byte is flushed.
 */
#include "pc/deflate.h"

namespace pc {

namespace {

// Writes bits least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}

    void bits(uint32_t value, int count)
    {
        // The value must have no bits set at or above count, or they would spill into the next
        // field. Fewer than 8 bits remain after each call, so the 64-bit buffer has ample room.
        buffer_ |= uint64_t(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_ += char(buffer_ & 0xFF);
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }

    // A Huffman code, which deflate sends most significant bit first.
    void code(uint32_t value, int length)
    {
        // bits() sends the low bit first, so the code is mirrored: the 7-bit code 0000001 goes out
        // as 1000000, the value 64.
        uint32_t reversed = 0;
        for (int i = 0; i < length; i++)
            reversed |= ((value >> i) & 1) << (length - 1 - i);
        bits(reversed, length);
    }

    void finish()
    {
        if (filled_ > 0)
            out_ += char(buffer_ & 0xFF);
        buffer_ = 0;
        filled_ = 0;
    }

private:
    std::string& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

// The fixed literal/length codes (RFC 1951, 3.2.6).
void literal_or_length(BitWriter& w, int symbol)
{
    if (symbol < 144)
        w.code(0x30 + uint32_t(symbol), 8);
    else if (symbol < 256)
        w.code(0x190 + uint32_t(symbol - 144), 9);
    else if (symbol < 280)
        w.code(uint32_t(symbol - 256), 7);
    else
        w.code(0xC0 + uint32_t(symbol - 280), 8);
}

constexpr int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr size_t longest_match = 258;
constexpr size_t farthest_match = 32768;

void match(BitWriter& w, int length, int distance)
{
    // Finds the last base not above the length; a length below 3 would run off the table's start.
    // Length 20 gives l = 12 (base 19), so symbol 269 and the rest, 1, in 2 bits. Distance 321
    // likewise gives d = 16 (base 257) and the rest, 64, in 7 bits.
    int l = 28;
    while (length_base[l] > length)
        l--;
    literal_or_length(w, 257 + l);
    w.bits(uint32_t(length - length_base[l]), length_extra[l]);
    int d = 29;
    while (distance_base[d] > distance)
        d--;
    w.code(uint32_t(d), 5);
    w.bits(uint32_t(distance - distance_base[d]), distance_extra[d]);
}

// How many bytes from at on repeat the bytes distance before them.
size_t repeats(const unsigned char* data, size_t n, size_t at, size_t distance)
{
    if (distance > at || distance > farthest_match)
        return 0;
    size_t length = 0;
    const size_t most = n - at < longest_match ? n - at : longest_match;
    // The length may exceed the distance: a decoder copies byte by byte and so reads what it has
    // just written. Six equal bytes become one literal and a match of length 5 at distance 1.
    while (length < most && data[at + length] == data[at + length - distance])
        length++;
    return length;
}

uint32_t adler32_of(const unsigned char* data, size_t n)
{
    uint32_t a = 1, b = 0;
    while (n > 0) {
        const size_t run = n < 5552 ? n : 5552;  // sums stay below 2^32
        for (size_t i = 0; i < run; i++) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += run;
        n -= run;
    }
    return b << 16 | a;
}

}  // namespace

void zlib_compress(const unsigned char* data, size_t n, size_t row_bytes, std::string& out)
{
    out += char(0x78);  // deflate, 32 kB window
    out += char(0x01);  // no dictionary; the header's check
    BitWriter w(out);
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    size_t at = 0;
    while (at < n) {
        const size_t run = repeats(data, n, at, 1);
        const size_t above = row_bytes > 1 ? repeats(data, n, at, row_bytes) : 0;
        const size_t length = run > above ? run : above;
        if (length >= 3) {
            // On a tie the row distance is used. When row_bytes is 0 or 1, above is 0, so a match
            // here always has distance 1.
            match(w, int(length), int(run > above ? 1 : row_bytes));
            at += length;
        } else {
            literal_or_length(w, data[at]);
            at++;
        }
    }
    literal_or_length(w, 256);  // end of block
    // The checksum starts on a byte boundary, so the partial byte must go out first, its unused
    // high bits zero.
    w.finish();
    const uint32_t adler = adler32_of(data, n);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((adler >> shift) & 0xFF);
}

uint32_t crc32_of(const unsigned char* data, size_t n, uint32_t crc)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    // The inversions here and at the return cancel between calls, so passing the previous result
    // as crc continues the checksum over data that comes in pieces.
    crc = ~crc;
    for (size_t i = 0; i < n; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace pc
