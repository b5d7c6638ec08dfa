// A zlib stream (RFC 1950, deflate RFC 1951) of picture data told as runs:
// so many zero bytes, so many pixels of one colour. A star field's picture in
// the terminal's pixels is megabytes of black with a few hundred small
// blocks of colour; handing zlib the bytes would cost milliseconds a frame,
// while the runs are a few thousand, so the stream is written from them
// directly: zeros and repeated pixels as back-references, the codes fitted
// to the frame (one dynamic Huffman block), the checksum from the runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/palette.h"

namespace pc {

class RunDeflate {
public:
    // Starts a new stream.
    void begin();
    // n zero bytes.
    void zeros(long n);
    // count pixels of colour, three bytes (red, green, blue) each.
    void pixels(const Rgb& colour, long count);
    // The bytes described from here on are the same as those distance bytes
    // before them (a row of a picture like the row above), until this is
    // called again; 0: they are not. Their coloured pixels go as
    // back-references that far back. At most 32768, and no further back than
    // the stream's start.
    void repeat_from(long distance);
    // Appends the whole zlib stream to out.
    void finish(std::string& out);

    // Bytes described since begin().
    long size() const { return position_; }

private:
    void literal(uint8_t byte);
    void copies(long n, int distance);  // n bytes repeating the last distance bytes
    void write_zeros();                 // the zeros described and not yet written
    void write_copy();                  // the back-reference pending, with zeros after it
    void sum_zeros();                   // the zeros not yet in the checksum put in

    // The stream's symbols as they are written: a literal (0..255) or a
    // length code (257..285) with its extra bits' value and the distance's
    // code and extra value, repeat times over (a long run of zeros is
    // thousands of like back-references); their counts, for the codes
    // fitted to them.
    struct Symbol {
        uint16_t code;
        uint16_t length_extra;
        uint16_t distance_code;
        uint16_t distance_extra;
        uint32_t repeat;
    };
    std::vector<Symbol> symbols_;
    uint32_t literal_counts_[286];
    uint32_t distance_counts_[30];
    long position_ = 0;
    uint8_t last_[3] = {0, 0, 0};  // the last three bytes described, most recent last
    // Described, not yet written: a back-reference of copy_ bytes
    // repeat_distance_ back, then zeros_ zero bytes (after a zero byte or
    // not: zero_before_).
    long repeat_distance_ = 0;
    long copy_ = 0;
    long zeros_ = 0;
    bool zero_before_ = false;
    // The checksum (Adler-32), and the zeros described since it was last
    // brought up to date (zeros do not change a, so they are summed at once).
    uint32_t adler_a_ = 1, adler_b_ = 0;
    long unsummed_zeros_ = 0;
};

}  // namespace pc
