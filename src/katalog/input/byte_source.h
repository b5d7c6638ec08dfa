// Where an input file's bytes come from: the file as it is, or a gzip
// stream inflated with zlib (told by the file's first two bytes, 1f 8b, not
// by its name). A gzip file may hold several members one after another (as
// "cat a.gz b.gz" makes), read as one stream. Inflating can run on a thread
// of its own, a few blocks ahead of the reader, as "zcat FILE | ..." does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace katalog {

// How much is read or inflated from a file at a time: 256 KiB (the fuzz
// build takes a few bytes, so that every stream crosses many blocks).
#ifndef KATALOG_BLOCK_BYTES
#define KATALOG_BLOCK_BYTES (1 << 18)
#endif
constexpr size_t katalog_block_bytes = KATALOG_BLOCK_BYTES;

// Whether a file's first two bytes begin a gzip stream (1f 8b).
inline bool gzip_magic(unsigned char first, unsigned char second) { return first == 0x1f && second == 0x8b; }

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer; 0 at the end. False with a message
    // (naming the file) in error when the file cannot be read or its
    // gzip stream is damaged or cut short.
    virtual bool read(char* buffer, size_t size, size_t& got, std::string& error) = 0;
};

// The source for an open file descriptor (taken over and closed), named
// name in messages. consumed, when given, counts the file's bytes taken in so
// far (for the progress line). threaded: inflate on a thread of its own.
std::unique_ptr<ByteSource> open_byte_source(int fd, const std::string& name,
                                             std::atomic<uint64_t>* consumed, bool threaded);

// Bytes from..from + length of a plain file (taken over and closed), read
// with pread: a piece of a large file that a reader of its own takes.
std::unique_ptr<ByteSource> range_byte_source(int fd, const std::string& name, uint64_t from,
                                              uint64_t length, std::atomic<uint64_t>* consumed);

// The text held in memory, as if it were a file (for the tests).
std::unique_ptr<ByteSource> text_byte_source(const std::string& text, const std::string& name);

}  // namespace katalog
