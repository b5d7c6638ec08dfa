// A small compressor for the pictures the host writes (PNG's zlib stream),
// the same in every build (the web page has no zlib of its own): deflate
// with the fixed codes, whose only matches are runs of one byte and copies
// of the row above. A frame of palette indices is mostly long black runs,
// and an enlarged picture repeats each row: these two cover nearly all it
// holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Appends to out the zlib stream (RFC 1950, deflate RFC 1951) of the n bytes
// of data, rows of row_bytes each (0: no rows).
void zlib_compress(const unsigned char* data, size_t n, size_t row_bytes, std::string& out);

// The CRC-32 of PNG chunks and zip files, continued from crc (0 to begin).
uint32_t crc32_of(const unsigned char* data, size_t n, uint32_t crc = 0);

}  // namespace pc
