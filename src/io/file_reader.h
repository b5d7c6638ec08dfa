// Buffered byte input from a file, as the catalogue loader reads it: bytes
// exactly as stored, one byte of push-back, and decimal numbers read the way
// the C library's "%f" and "%d" read them, but locale-independent, decimal
// only (no hexadecimal, no "inf" or "nan" words) and correctly rounded.
#pragma once

#include <algorithm>
#include <cstdint>

#include "io/number_text.h"

// Whole records read at once, on x86-64 processors with AVX2 (see
// FileReader::read_record, record_reader.cpp).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALVEX_READS_RECORDS 1
#else
#define TALVEX_READS_RECORDS 0
#endif

namespace pc {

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
        if (pos_ < limit_)
            return buf()[pos_++];
        return get_slowly();
    }

    // Pushes one byte back; the next get() returns it again.
    void unget(int c)
    {
        if (c == end)
            return;
        eof_ = false;
        // The byte pushed back is the one just read: step back over it.
        if (pos_ > 0 && buf()[pos_ - 1] == (c & 0xFF)) {
            pos_--;
            return;
        }
        push(c);
    }

    bool eof() const { return eof_; }

    // True when a read failed (as opposed to the input simply ending). An
    // input that is no regular file may never end (a device such as
    // /dev/zero, a pipe): a line of it that runs past longest_line bytes
    // without a line end fails as a read would. A regular file always ends,
    // and is read to its end however long its lines are.
    bool failed() const { return failed_; }
    static constexpr long long longest_line = 16 << 20;

    // Skips white space, then reads a decimal floating-point number (sign,
    // digits with an optional point, optional exponent) into a float.
    // Returns false when no number could be read. The byte that ends the
    // number (or at which no number can begin) stays in the input. A value
    // beyond the float range becomes an infinity, one below it zero.
    //
    // A number read here may have been read already, with the rest of its
    // record, when the record's first number was asked for (see
    // read_record): then it is only handed out.
    bool read_float(float& value)
    {
        const int k = next_float_;
        if (floats_ahead_.at[k] == pos_) {
            value = floats_ahead_.value[k];
            pos_ = floats_ahead_.end[k];
            next_float_ = k + 1;
            return true;
        }
        if (reads_records_) {
            const float first = read_record();
            if (first == first) {  // not NaN: the record was read
                value = first;
                return true;
            }
        }
        return read_short_float(value) || read_any_float(value);
    }

    // Skips white space, then reads a decimal integer (sign and digits) into
    // a 16-bit integer, saturating at its limits.
    bool read_int(int16_t& value)
    {
        if (int_ahead_.at == pos_) {
            value = int_ahead_.value;
            pos_ = int_ahead_.end;
            return true;
        }
        return read_short_int(value) || read_any_int(value);
    }

    // Whole records are read at once (read_record) from the start where the
    // processor can; tests and the benchmark turn it off and on again, to
    // compare both ways. It stays off where the processor cannot.
    static void read_records(bool on);
    static bool reading_records() { return reads_records_; }

    // The line the next byte belongs to, counted from 1 (a CR, an LF, or a CR
    // LF pair each end one line). Counted when asked: the bytes of a regular
    // file already passed are read again for it (without moving the reading
    // position); other inputs count the line ends of each buffer they leave.
    // Asked of an open file.
    long line() const;

private:
    static constexpr int none = -2;
    // Zero bytes behind the data: they end every scan, and the loads near
    // the end of the data read them (up to 32 bytes, a record's).
    static constexpr int padding = 32;
    // Zero bytes before the data: the loads of the eight bytes before a
    // number's end read them for a number near the buffer's start.
    static constexpr int front = 8;

    int get_slowly();
    void push(int c);
    bool fill();
    // Counts the bytes since the last line end with n bytes more read;
    // false once they are more than longest_line.
    bool line_ended_in_time(int n);
    // The common cases, straight from the buffer and without a step per
    // digit: after spaces, a sign and at most seven digits with one point
    // among them, followed by white space or a control byte; an integer of
    // at most seven digits. Where the number might reach the end of the buffer, or
    // anything is unusual, they read nothing and leave it to the full
    // readers, which read a byte at a time.
    bool read_short_float(float& value);
    bool read_short_int(int16_t& value);
#if TALVEX_READS_RECORDS
    static bool reads_records_;
    float read_record();
#else
    static constexpr bool reads_records_ = false;
    float read_record() { return 0; }
#endif
    bool read_any_float(float& value);
    bool read_any_int(int16_t& value);
    int skip_space();
    // Skips white space and an optional sign; returns the byte after them.
    int skip_space_and_sign(bool& negative);
    // Brings the count of line ends up to the start of the buffer.
    void count_lines_before() const;
    void count_lines(const unsigned char* bytes, long n) const;

    int fd_ = -1;
    bool rereadable_ = false;  // a regular file, whose bytes can be read again
    // The fuzz build makes it small, so the numbers cross its end often.
#ifdef TALVEX_INPUT_BUFFER
    static constexpr int buffer_size = TALVEX_INPUT_BUFFER;
#else
    static constexpr int buffer_size = 1 << 16;
#endif
    // The bytes read, behind `front` bytes and before `padding` bytes.
    unsigned char bytes_[front + buffer_size + padding];
    unsigned char* buf() { return bytes_ + front; }
    const unsigned char* buf() const { return bytes_ + front; }
    int pos_ = 0;
    int len_ = 0;
    // How far the buffer may be read straight: len_, or 0 while a byte
    // pushed back waits, which comes first.
    int limit_ = 0;
    int pushed_ = none;
    // Numbers read ahead: where a read of each begins (before its spaces),
    // where it ends, its value. The second and third float of the record
    // read ahead, the next one at next_float_ (the last entry begins
    // nowhere), and its integer.
    struct {
        int at[3] = {-1, -1, -1};
        int end[3] = {};
        float value[3] = {};
    } floats_ahead_;
    int next_float_ = 2;
    struct {
        int at = -1;
        int end = 0;
        int16_t value = 0;
    } int_ahead_;
    void forget_ahead()
    {
        next_float_ = 2;
        int_ahead_.at = -1;
    }
    bool eof_ = false;
    bool failed_ = false;
    long long start_ = 0;  // where in the file the buffer begins
    long long unended_ = 0;  // bytes read since the last line end (no regular file)
    // The line ends counted so far: those before counted_to_ in the file, and
    // the byte before it.
    mutable long long counted_to_ = 0;
    mutable long counted_ = 0;
    mutable int last_counted_ = none;
};

inline bool FileReader::read_short_float(float& value)
{
    // Spaces before the number: a loop, not arithmetic, so that the next
    // steps need not wait for these bytes (any other white space leaves no
    // digit here and goes to the full reader). The buffer ends in zero
    // bytes, which end every number and this loop.
    const unsigned char* p = buf() + pos_;
    while (*p == ' ')
        p++;
    const bool negative = *p == '-';
    const unsigned sign = negative | (*p == '+');
    // A sign, digits, perhaps a point and digits, and the byte that ends
    // them. (The masks have 16 bits: their complements are never zero.)
    const DigitsAndPoints m = digits_and_points(p);
    const int end = __builtin_ctz(~(m.digits | m.points | sign));
    const int whole = __builtin_ctz(~(m.digits | sign));
    const int point = whole < end;
    const int digits = end - int(sign) - point;
    // Nothing is read here of a number that has no digit or more than
    // seven, two points, that may go on behind the buffer's end, or that is
    // followed by anything but white space or control bytes (an exponent, a
    // comment).
    if (unsigned(digits - 1) > 6u || __builtin_ctz((m.points & (m.points - 1)) | 0x10000u) < end ||
        p + end >= buf() + limit_ || p[end] > ' ')
        return false;
    // The digits behind the point moved next to those before it.
    const uint64_t d = eight_bytes::load(p + sign) ^ eight_bytes::each('0');
    const uint64_t before_point = eight_bytes::below(whole - int(sign));
    const uint64_t joined = (d & before_point) | ((d >> 8) & ~before_point);
    // At most seven digits: exact_quotient's case.
    value = exact_quotient(eight_bytes::value(joined, digits), end - whole - int(point), negative);
    pos_ = int(p + end - buf());
    return true;
}

inline bool FileReader::read_short_int(int16_t& value)
{
    const unsigned char* p = buf() + pos_;
    while (*p == ' ')
        p++;
    const bool negative = *p == '-';
    const unsigned sign = negative | (*p == '+');
    const int end = __builtin_ctz(~(digits_and_points(p).digits | sign));
    const int digits = end - int(sign);
    if (unsigned(digits - 1) > 6u || p + end >= buf() + limit_)
        return false;
    const int n = int(eight_bytes::value(eight_bytes::load(p + sign) ^ eight_bytes::each('0'), digits));
    value = int16_t(std::clamp(negative ? -n : n, -32768, 32767));
    pos_ = int(p + end - buf());
    return true;
}

}  // namespace pc
