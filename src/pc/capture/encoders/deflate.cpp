#include "pc/capture/encoders/deflate.h"

#include "pc/capture/encoders/deflate_codes.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>

#include <new>
#endif

namespace pc {

namespace {

using namespace deflate;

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

constexpr size_t longest_match = 258;
constexpr size_t farthest_match = 32768;

void match(BitWriter& w, int length, int distance)
{
    const int l = length_code(length);
    literal_or_length(w, 257 + l);
    w.put(uint32_t(length - length_base[l]), length_extra[l]);
    const int d = distance_code_of(distance);
    w.code(uint32_t(d), 5);
    w.put(uint32_t(distance - distance_base[d]), distance_extra[d]);
}

// How many bytes from at on repeat the bytes distance before them.
size_t repeats(const unsigned char* data, size_t n, size_t at, size_t distance)
{
    if (distance > at || distance > farthest_match)
        return 0;
    size_t length = 0;
    const size_t most = n - at < longest_match ? n - at : longest_match;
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
        a %= adler_modulus;
        b %= adler_modulus;
        data += run;
        n -= run;
    }
    return b << 16 | a;
}

}  // namespace

void zlib_compress(const unsigned char* data, size_t n, size_t row_bytes, Packing packing, std::string& out)
{
#ifdef __EMSCRIPTEN__
    (void)packing;
    fixed_code_compress(data, n, row_bytes, out);
#else
    (void)row_bytes;
    // One stream for each packing, made once and reset for every picture: a
    // recording packs one a frame, and setting a stream up anew would
    // allocate and clear its tables every frame.
    // Runs (Z_RLE) look back one byte only: a small window and hash table
    // do (a smaller window would have zlib slide its table every few
    // hundred bytes), with blocks long enough for a frame's symbols.
    struct Stream {
        z_stream z{};
        bool made = false;
        ~Stream()
        {
            if (made)
                deflateEnd(&z);
        }
    };
    thread_local Stream streams[2];
    const bool runs = packing == Packing::runs;
    Stream& stream = streams[runs ? 0 : 1];
    z_stream& z = stream.z;
    if (!stream.made) {
        if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, runs ? 12 : 15, runs ? 5 : 8,
                         runs ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        stream.made = true;
    } else if (deflateReset(&z) != Z_OK) {
        throw std::bad_alloc();
    }
    const size_t from = out.size();
    out.resize(from + deflateBound(&z, uLong(n)));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + from);
    z.avail_out = uInt(out.size() - from);
    const int status = ::deflate(&z, Z_FINISH);
    out.resize(from + z.total_out);
    if (status != Z_STREAM_END)  // (the bound always holds the stream)
        throw std::bad_alloc();
#endif
}

void fixed_code_compress(const unsigned char* data, size_t n, size_t row_bytes, std::string& out)
{
    zlib_header(out);
    BitWriter w(out);
    w.put(1, 1);  // the last block
    w.put(1, 2);  // fixed codes
    size_t at = 0;
    while (at < n) {
        const size_t run = repeats(data, n, at, 1);
        const size_t above = row_bytes > 1 ? repeats(data, n, at, row_bytes) : 0;
        const size_t length = run > above ? run : above;
        if (length >= 3) {
            match(w, int(length), int(run > above ? 1 : row_bytes));
            at += length;
        } else {
            literal_or_length(w, data[at]);
            at++;
        }
    }
    literal_or_length(w, 256);  // end of block
    w.flush();
    zlib_trailer(adler32_of(data, n), out);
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
    crc = ~crc;
    for (size_t i = 0; i < n; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace pc
