#include "pc/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pc {

namespace {

// Significant digits kept of a mantissa. Any float halfway point has fewer, so
// the digits dropped beyond them only matter as "something non-zero follows",
// which one extra sticky digit keeps.
constexpr int kept_digits = 200;

}  // namespace

DigitsAndPoints digits_and_points_portably(const unsigned char* p)
{
    using eight_bytes::each;
    // The top bits gathered, byte i's as bit i.
    auto gather = [](uint64_t tops) { return unsigned(((tops >> 7) * 0x0102040810204080u) >> 56); };
    DigitsAndPoints m{0, 0};
    for (int half = 0; half < 2; half++) {
        const uint64_t w = eight_bytes::load(p + 8 * half);
        // With its top bit clear, a byte plus 0x50 reaches 0x80 from '0' on,
        // plus 0x46 from '9' + 1 on, and plus 0x7F unless it is zero; none
        // of these sums carries into the next byte.
        const uint64_t low = w & each(0x7F);
        const uint64_t digits = (low + each(0x80 - '0')) & ~(low + each(0x80 - '9' - 1)) & ~w & each(0x80);
        const uint64_t x = w ^ each('.');
        const uint64_t points = ~(((x & each(0x7F)) + each(0x7F)) | x) & each(0x80);
        m.digits |= gather(digits) << (8 * half);
        m.points |= gather(points) << (8 * half);
    }
    return m;
}

bool FileReader::open(const char* name)
{
    close();
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    rereadable_ = S_ISREG(st.st_mode);
    pos_ = len_ = limit_ = 0;
    std::memset(buf_, 0, padding);
    pushed_ = none;
    eof_ = failed_ = false;
    start_ = counted_to_ = 0;
    counted_ = 0;
    last_counted_ = none;
    return true;
}

void FileReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int FileReader::get_slowly()
{
    if (pushed_ != none) {
        const int c = pushed_;
        pushed_ = none;
        limit_ = len_;
        return c;
    }
    if (pos_ == len_ && !fill())
        return end;
    return buf_[pos_++];
}

void FileReader::push(int c)
{
    pushed_ = c & 0xFF;
    limit_ = 0;
}

bool FileReader::fill()
{
    if (fd_ >= 0) {
        if (len_ > 0) {
            // A buffer that cannot be read again is counted before it goes.
            if (!rereadable_)
                count_lines(buf_, len_);
            start_ += len_;
            pos_ = len_ = limit_ = 0;
        }
        ssize_t n;
        do
            n = ::read(fd_, buf_, buffer_size);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            pos_ = 0;
            len_ = limit_ = int(n);
            std::memset(buf_ + len_, 0, padding);
            return true;
        }
        std::memset(buf_, 0, padding);
        if (n < 0)
            failed_ = true;
    }
    eof_ = true;
    return false;
}

namespace {

// Line ends among n bytes, the byte before them being `before`: a CR ends a
// line, and an LF ends one unless it follows a CR.
long line_ends(const unsigned char* bytes, long n, int before)
{
    if (n <= 0)
        return 0;
    const long first = bytes[0] == '\r' || (bytes[0] == '\n' && before != '\r');
    // Branch-free, so that the compiler can take many bytes at a time.
    unsigned long ends = 0;
    for (long i = 1; i < n; i++)
        ends += unsigned(bytes[i] == '\r') | (unsigned(bytes[i] == '\n') & unsigned(bytes[i - 1] != '\r'));
    return first + long(ends);
}

}  // namespace

void FileReader::count_lines(const unsigned char* bytes, long n) const
{
    if (n <= 0)
        return;
    counted_ += line_ends(bytes, n, last_counted_);
    last_counted_ = bytes[n - 1];
    counted_to_ += n;
}

void FileReader::count_lines_before() const
{
    // The bytes between the count and the buffer are read again, a part at
    // a time. Should the file have become shorter meanwhile, its lines are
    // counted as far as it goes.
    unsigned char part[16384];
    while (counted_to_ < start_) {
        const size_t want = size_t(std::min<long long>(start_ - counted_to_, sizeof part));
        ssize_t n;
        do
            n = ::pread(fd_, part, want, off_t(counted_to_));
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            counted_to_ = start_;
            last_counted_ = none;
            return;
        }
        count_lines(part, n);
    }
}

long FileReader::line() const
{
    if (counted_to_ < start_ && fd_ >= 0)
        count_lines_before();
    return 1 + counted_ + line_ends(buf_, pos_, last_counted_);
}

int FileReader::skip_space()
{
    int c = get();
    while (is_space(c))
        c = get();
    return c;
}

int FileReader::skip_space_and_sign(bool& negative)
{
    int c = skip_space();
    negative = c == '-';
    if (c == '+' || c == '-')
        c = get();
    return c;
}

bool FileReader::read_any_float(float& value)
{
    bool negative;
    int c = skip_space_and_sign(negative);

    // The number is mantissa x 10^exponent, mantissa an integer of at most
    // kept_digits significant digits (plus a sticky one). The first 19
    // digits are also summed up, for the common short numbers.
    char text[kept_digits + 32];
    int digits = 0;
    uint64_t small = 0;
    bool sticky = false;
    bool any = false;
    long exponent = 0;
    while (is_digit(c)) {
        any = true;
        if (digits == 0 && c == '0') {
        } else if (digits < kept_digits) {
            if (digits < 19)
                small = small * 10 + uint64_t(c - '0');
            text[digits++] = char(c);
        } else {
            exponent++;
            sticky |= c != '0';
        }
        c = get();
    }
    if (c == '.') {
        c = get();
        while (is_digit(c)) {
            any = true;
            if (digits == 0 && c == '0') {
                exponent--;
            } else if (digits < kept_digits) {
                if (digits < 19)
                    small = small * 10 + uint64_t(c - '0');
                text[digits++] = char(c);
                exponent--;
            } else {
                sticky |= c != '0';
            }
            c = get();
        }
    }
    if (!any) {
        unget(c);
        return false;
    }
    if (c == 'e' || c == 'E') {
        c = get();
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            c = get();
        }
        long e = 0;
        while (is_digit(c)) {
            if (e < 100000000)
                e = e * 10 + (c - '0');
            c = get();
        }
        exponent += exponent_negative ? -e : e;
    }
    unget(c);

    if (digits <= 19 && small <= (uint64_t(1) << 24) && exponent >= -7 && exponent <= 0) {
        value = exact_quotient(uint32_t(small), int(-exponent), negative);
        return true;
    }

    const float zero = negative ? -0.0f : 0.0f;
    const float infinity = negative ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
    if (digits == 0) {
        value = zero;
        return true;
    }
    if (sticky) {
        text[digits++] = '1';
        exponent--;
    }
    // Decimal magnitude: the value lies in [10^(m-1), 10^m).
    const long magnitude = exponent + digits;
    if (magnitude > 40) {
        value = infinity;
        return true;
    }
    if (magnitude < -50) {
        value = zero;
        return true;
    }
    // "123e-2" reads as 1.23.
    text[digits] = 'e';
    char* last = std::to_chars(text + digits + 1, text + sizeof text, exponent).ptr;
    float parsed = 0;
#if defined(__EMSCRIPTEN__)
    // The web build's C++ library has no floating-point from_chars; strtof
    // rounds the same digits the same way (it always works in the "C" locale
    // there).
    *last = '\0';  // the exponent leaves room for it
    parsed = std::strtof(text, nullptr);
#else
    const auto result = std::from_chars(text, last, parsed, std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range)
        parsed = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
#endif
    value = negative ? -parsed : parsed;
    return true;
}

bool FileReader::read_any_int(int16_t& value)
{
    bool negative;
    int c = skip_space_and_sign(negative);
    bool any = false;
    long n = 0;
    while (is_digit(c)) {
        any = true;
        if (n <= 32768)
            n = n * 10 + (c - '0');
        c = get();
    }
    unget(c);
    if (!any)
        return false;
    if (negative)
        n = -n;
    value = int16_t(std::clamp<decltype(n)>(n, -32768, 32767));
    return true;
}

}  // namespace pc
