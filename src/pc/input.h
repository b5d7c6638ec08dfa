// Buffered byte input from a file, as the catalogue loader reads it: bytes
// exactly as stored, one byte of push-back, and decimal numbers read the way
// the C library's "%f" and "%d" read them, but locale-independent, decimal
// only (no hexadecimal, no "inf" or "nan" words) and correctly rounded.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pc {

class Input {
public:
    static constexpr int end = -1;  // what get() returns when no byte is left

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { close(); }

    // Opens a file for reading; false when it cannot be opened (or is not a
    // regular file or device that can be read, such as a directory).
    bool open(const char* name);
    void close();

    // Reads one byte (0..255), or end when the input is exhausted or a read
    // fails; then eof() is true until a byte is pushed back.
    int get()
    {
        if (pushed_ != none) {
            const int c = pushed_;
            pushed_ = none;
            return c;
        }
        if (pos_ == len_ && !fill())
            return end;
        return buf_[pos_++];
    }

    // Pushes one byte back; the next get() returns it again.
    void unget(int c);

    bool eof() const { return eof_; }

    // True when a read failed (as opposed to the input simply ending).
    bool failed() const { return failed_; }

    // Skips white space, then reads a decimal floating-point number (sign,
    // digits with an optional point, optional exponent) into a float.
    // Returns false when no number could be read. The byte that ends the
    // number (or at which no number can begin) stays in the input. A value
    // beyond the float range becomes an infinity, one below it zero.
    bool read_float(float& value);

    // Skips white space, then reads a decimal integer (sign and digits) into
    // a 16-bit integer, saturating at its limits.
    bool read_int(int16_t& value);

    // The line the next byte belongs to, counted from 1 (a CR, an LF, or a CR
    // LF pair each end one line). Counted when asked, from the buffer.
    long line() const;

private:
    static constexpr int none = -2;

    bool fill();
    // The common case of read_float, straight from the buffer.
    bool read_short_float(float& value);
    // Line ends among the first n bytes of the buffer.
    long line_ends(int n) const;
    int skip_space();

    std::FILE* file_ = nullptr;
    unsigned char buf_[1 << 16];
    int pos_ = 0;
    int len_ = 0;
    int pushed_ = none;
    bool eof_ = false;
    bool failed_ = false;
    long lines_before_ = 0;  // line ends in the buffers already passed
    int last_before_ = none; // the last byte of the buffer before this one
};

}  // namespace pc
