/*
 * Reads numbers written as text from a file, a buffer at a time. A reader skips white space, takes
 * characters for as long as they fit the number, and hands the first one that doesn't back through
 * unget, where the next read finds it. Only one character can be held back, so no reader looks
 * further ahead than that. A reader that finds no digit returns false and leaves value as it was.
 */
#include "pc/input.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace pc {

namespace {

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Significant digits kept of a mantissa. Any float halfway point has fewer, so
// the digits dropped beyond them only matter as "something non-zero follows",
// which one extra sticky digit keeps.
constexpr int kept_digits = 200;

}  // namespace

bool Input::open(const char* name)
{
    close();
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    // On Linux fopen opens a directory for reading without complaint and only the reads fail, so
    // directories are turned away here.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    file_ = f;
    pos_ = len_ = 0;
    pushed_ = none;
    eof_ = failed_ = false;
    line_ = 1;
    prev_ = before_prev_ = none;
    last_counted_ = false;
    return true;
}

void Input::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool Input::fill()
{
    if (file_) {
        const size_t n = std::fread(buf_, 1, sizeof buf_, file_);
        if (n > 0) {
            pos_ = 0;
            len_ = int(n);
            return true;
        }
        // An error ends the input just as the end of the file does; failed_ is what tells the two
        // apart.
        if (std::ferror(file_))
            failed_ = true;
    }
    eof_ = true;
    return false;
}

void Input::unget(int c)
{
    if (c == end)
        return;
    pushed_ = c & 0xFF;
    eof_ = false;
    // A character that advanced the line count takes that back, since reading it again will count
    // it again.
    if (last_counted_)
        line_--;
    last_counted_ = false;
    prev_ = before_prev_;
}

int Input::skip_space()
{
    int c = get();
    while (is_space(c))
        c = get();
    return c;
}

bool Input::read_float(float& value)
{
    int c = skip_space();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = get();
    }

    // The number is mantissa x 10^exponent, mantissa an integer of at most
    // kept_digits significant digits (plus a sticky one).
    char text[kept_digits + 32];
    int digits = 0;
    bool sticky = false;
    bool any = false;
    long exponent = 0;
    while (is_digit(c)) {
        any = true;
        // Leading zeros are skipped so that they don't use up kept_digits.
        if (digits == 0 && c == '0') {
        } else if (digits < kept_digits) {
            text[digits++] = char(c);
        } else {
            // A dropped digit before the point still makes the number ten times larger; one
            // dropped after it changes no power of ten.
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
                // 0.005 becomes the digit 5 with exponent -3.
                exponent--;
            } else if (digits < kept_digits) {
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
            // Stops e below 10^9, which fits a 32-bit long, while the remaining digits are still
            // consumed.
            if (e < 100000000)
                e = e * 10 + (c - '0');
            c = get();
        }
        exponent += exponent_negative ? -e : e;
    }
    unget(c);

    const float zero = negative ? -0.0f : 0.0f;
    const float infinity = negative ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
    if (digits == 0) {
        value = zero;
        return true;
    }
    // A 1 after the kept digits puts the value just above them, so an apparent tie rounds away
    // from zero.
    if (sticky) {
        text[digits++] = '1';
        exponent--;
    }
    // Decimal magnitude: the value lies in [10^(m-1), 10^m).
    const long magnitude = exponent + digits;
    // Floats end near 3.4e38 and the smallest is about 1.4e-45, so both cut-offs lie well outside
    // their range. They also keep the exponent to a few characters, which the spare room in text
    // holds.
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
    const char* last = std::to_chars(text + digits + 1, text + sizeof text, exponent).ptr;
    float parsed = 0;
    const auto result = std::from_chars(text, last, parsed, std::chars_format::scientific);
    // from_chars leaves parsed alone when out of range, so the magnitude picks the result: 4e38
    // has magnitude 39 and becomes infinity.
    if (result.ec == std::errc::result_out_of_range)
        parsed = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    value = negative ? -parsed : parsed;
    return true;
}

bool Input::read_int(int16_t& value)
{
    int c = skip_space();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = get();
    }
    bool any = false;
    long n = 0;
    while (is_digit(c)) {
        any = true;
        // n stops growing once past 32768, at 327689 at most, enough for the clamp below to see:
        // 99999 gives 32767.
        if (n <= 32768)
            n = n * 10 + (c - '0');
        c = get();
    }
    unget(c);
    if (!any)
        return false;
    if (negative)
        n = -n;
    value = int16_t(n < -32768 ? -32768 : n > 32767 ? 32767 : n);
    return true;
}

}  // namespace pc
