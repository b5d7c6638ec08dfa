// The catalogue loader as it was before its input was made faster: the
// byte input (pc/file_reader.h and .cpp of that time) and nacti with its line
// readers (src/program/viewer.cpp, unchanged), copied here word for word into a
// namespace of their own. The benchmark loads every catalogue with both and
// compares the tables and the console; nothing else uses this copy.
#pragma once

#include <cstdint>

#include "program/3D.h"

namespace old_loader {

// Space, tab, LF, VT, FF and CR: the white space the number readers skip.
inline bool is_space(int c) { return c == ' ' || (unsigned(c) - '\t') < 5u; }

inline bool is_digit(int c) { return (unsigned(c) - '0') < 10u; }

class FileReader {
public:
    static constexpr int end = -1;  // what get() returns when no byte is left

    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { close(); }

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
    bool read_float(float& value) { return read_short_float(value) || read_any_float(value); }

    // Skips white space, then reads a decimal integer (sign and digits) into
    // a 16-bit integer, saturating at its limits.
    bool read_int(int16_t& value) { return read_short_int(value) || read_any_int(value); }

    // The line the next byte belongs to, counted from 1 (a CR, an LF, or a CR
    // LF pair each end one line). Counted when asked, from the buffer.
    long line() const;

private:
    static constexpr int none = -2;

    bool fill();
    // The common cases, straight from the buffer: at most eight digits and
    // no exponent for a float, at most four digits for an integer. Where the
    // number might reach the end of the buffer, or anything is unusual, they
    // leave it to the full readers.
    bool read_short_float(float& value);
    bool read_short_int(int16_t& value);
    // Where a short number begins: past white space and its sign.
    const unsigned char* short_number_start(bool& negative) const;
    bool read_any_float(float& value);
    bool read_any_int(int16_t& value);
    // Line ends among the first n bytes of the buffer.
    long line_ends(int n) const;
    int skip_space();
    // Skips white space and an optional sign; returns the byte after them.
    int skip_space_and_sign(bool& negative);

    int fd_ = -1;
    // The fuzz build makes it small, so the numbers cross its end often.
#ifdef TALVEX_INPUT_BUFFER
    static constexpr int buffer_size = TALVEX_INPUT_BUFFER;
#else
    static constexpr int buffer_size = 1 << 16;
#endif
    unsigned char buf_[buffer_size + 1];  // and a zero byte after the data
    int pos_ = 0;
    int len_ = 0;
    int pushed_ = none;
    bool eof_ = false;
    bool failed_ = false;
    long lines_before_ = 0;  // line ends in the buffers already passed
    int last_before_ = none; // the last byte of the buffer before this one
};

// Sums up a run of digits from p on, leaving p behind it; returns how many
// there were (the sum wraps when there are more than 19).
inline long sum_digits(const unsigned char*& p, uint64_t& sum)
{
    const unsigned char* const from = p;
    while (is_digit(*p))
        sum = sum * 10 + uint64_t(*p++ - '0');
    return p - from;
}

inline const unsigned char* FileReader::short_number_start(bool& negative) const
{
    // The buffer ends in a zero byte, which stops the scanning loops.
    const unsigned char* p = buf_ + pos_;
    while (is_space(*p))
        p++;
    negative = *p == '-';
    return p + ((*p == '-') | (*p == '+'));
}

inline bool FileReader::read_short_float(float& value)
{
    if (pushed_ != none)
        return false;
    bool negative;
    const unsigned char* p = short_number_start(negative);
    uint64_t mantissa = 0;
    long digits = sum_digits(p, mantissa);
    int exponent = 0;
    if (*p == '.') {
        const long fraction = sum_digits(++p, mantissa);
        exponent = -int(fraction);
        digits += fraction;
    }
    // A number that reaches the end of the buffer may go on in the next one.
    // More than 8 digits (the sum may have wrapped), a mantissa beyond 24
    // bits or an exponent take the full reader.
    if (p >= buf_ + len_ || digits == 0 || digits > 8 || mantissa > (1u << 24) || *p == 'e' || *p == 'E')
        return false;
    static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    const float v = float(mantissa) / powers[-exponent];
    value = negative ? -v : v;
    pos_ = int(p - buf_);
    return true;
}

inline bool FileReader::read_short_int(int16_t& value)
{
    if (pushed_ != none)
        return false;
    bool negative;
    const unsigned char* p = short_number_start(negative);
    uint64_t n = 0;
    const long digits = sum_digits(p, n);
    if (p >= buf_ + len_ || digits == 0 || digits > 4)
        return false;
    value = int16_t(negative ? -int(n) : int(n));
    pos_ = int(p - buf_);
    return true;
}

// src/program/viewer.cpp's loader, reading through the FileReader above.
void readln(FileReader& vstup, unsigned char* s, int poc);
void readln(FileReader& vstup);
int16_t nacti(bod* co, const unsigned char* soubor, int16_t pocet, int16_t krok);

}  // namespace old_loader
