// The compressor of the pictures the host writes (PNG's zlib stream).
// Natively zlib does it. The web page has no zlib (Emscripten's is a port
// fetched from the network), so there a small compressor of our own does:
// deflate with the fixed codes, whose only matches are runs of one byte and
// copies of the row above. A frame of palette indices is mostly long black
// runs, and an enlarged picture repeats each row: these two cover nearly
// all it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// How hard to look: runs is for the frames recorded in flight (a frame of
// 320 x 200 has no repeated rows; zlib's Z_RLE finds its runs of black in
// some 0.05 ms, smaller than its slowest search, which takes 2 ms), smallest
// for pictures taken one at a time (an enlarged picture repeats every row).
enum class Packing { runs, smallest };

// Appends to out the zlib stream (RFC 1950, deflate RFC 1951) of the n bytes
// of data, rows of row_bytes each (0: no rows).
void zlib_compress(const unsigned char* data, size_t n, size_t row_bytes, Packing packing, std::string& out);

// The compressor of our own, the one of the web page (built everywhere, so
// that it is tested everywhere).
void fixed_code_compress(const unsigned char* data, size_t n, size_t row_bytes, std::string& out);

// The CRC-32 of PNG chunks and zip files, continued from crc (0 to begin).
uint32_t crc32_of(const unsigned char* data, size_t n, uint32_t crc = 0);

}  // namespace pc
