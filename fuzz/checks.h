// The properties the fuzz targets hold the input parsers to. Each check takes
// one input as the fuzzer made it and returns an empty string when every
// property holds, or a description of the first one broken. The fuzz targets
// abort on a description; the replay test runs the same checks on the seed
// corpus and on every input that once broke one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The catalogue loader: the input is three setting bytes (table size, step,
// where the input buffer's refill falls) and then the catalogue file.
std::string check_loader(const uint8_t* data, size_t size);

// The terminal key decoder: any bytes, read three ways (raw with flushes,
// one byte per timeout, and as a stream of known keys).
std::string check_keys(const uint8_t* data, size_t size);

// The SGR mouse report parser: any bytes; the reports must be exactly those a
// plain reading of the same bytes finds.
std::string check_mouse(const uint8_t* data, size_t size);

// The converter's gzip input: the first bytes choose a text compressed,
// cut or changed, or raw bytes behind gzip's magic (katalog_gzip_check.cpp).
std::string check_katalog_gzip(const uint8_t* data, size_t size);

// The converter's ECSV header reader: any lines (katalog_ecsv_check.cpp).
std::string check_katalog_ecsv(const uint8_t* data, size_t size);

}  // namespace fuzz
