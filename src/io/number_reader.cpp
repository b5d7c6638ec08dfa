// The file reader's full number readers, a byte at a time: any decimal
// number "%f" and "%d" read, correctly rounded (the short ones are read
// straight from the buffer in file_reader.h).
#include "io/file_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pc {

namespace {

// Significant digits kept of a mantissa. Any float halfway point has fewer, so
// the digits dropped beyond them only matter as "something non-zero follows",
// which one extra sticky digit keeps.
constexpr int kept_digits = 200;

}  // namespace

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
