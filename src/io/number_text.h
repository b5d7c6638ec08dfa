// Numbers in text, the pieces the file reader's number readers are built
// from: the white space and digits they know, the one conversion of a short
// decimal number to the nearest float, and tests of 16 or 8 bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

// Space, tab, LF, VT, FF and CR: the white space the number readers skip.
constexpr bool is_space(int c) { return c == ' ' || (unsigned(c) - '\t') < 5u; }

constexpr bool is_digit(int c) { return (unsigned(c) - '0') < 10u; }

// 10^-n and -10^-n (n = 0 .. 7) as doubles, rounded to nearest.
inline constexpr double inverse_powers[2][8] = {{1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7},
                                                {-1e0, -1e-1, -1e-2, -1e-3, -1e-4, -1e-5, -1e-6, -1e-7}};

// The float nearest to mantissa / 10^fraction_digits, negated when negative
// (zero becomes -0), for a mantissa of at most 2^24 and at most seven
// fraction digits: what catalogues hold, and the one conversion both number
// readers make of such numbers. One multiplication in double precision and
// one rounding to float give it: the product is within 2^-52 of its size
// of the quotient, and the quotient, unless it is a float itself, is at
// least 2^-48 of its size away from any point halfway between two floats,
// so both round to the same float. (The tests check every mantissa.)
inline float exact_quotient(uint32_t mantissa, int fraction_digits, bool negative)
{
    return float(double(mantissa) * inverse_powers[negative][fraction_digits]);
}

// Which of the 16 bytes from p on are digits and which are points: bit i
// for byte i.
struct DigitsAndPoints {
    unsigned digits;
    unsigned points;
};
DigitsAndPoints digits_and_points_portably(const unsigned char* p);
#if defined(__SSE2__)
inline DigitsAndPoints digits_and_points(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte less '0' is a digit when it is at most 9, unsigned.
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i points = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
    return {unsigned(_mm_movemask_epi8(digits)), unsigned(_mm_movemask_epi8(points))};
}
#else
inline DigitsAndPoints digits_and_points(const unsigned char* p) { return digits_and_points_portably(p); }
#endif

// Eight bytes of text as one 64-bit number, the first byte in the low bits:
// a short number summed up without a step per digit.
namespace eight_bytes {

inline constexpr uint64_t each(unsigned char b) { return 0x0101010101010101u * b; }

inline uint64_t load(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// The bits of the first n bytes (0 .. 7).
inline uint64_t below(int n) { return (uint64_t(1) << (8 * n)) - 1; }

// The value of the first n (1 .. 8) bytes of d, digits 0 .. 9 each, as a
// decimal number.
inline uint32_t value(uint64_t d, int n)
{
    // The digits moved to the top, so that zeros stand before them.
    uint64_t v = d << (64 - 8 * n);
    // Pairs, then groups of four, then all eight, each step one multiply.
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
         (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >> 32;
    return uint32_t(v);
}

}  // namespace eight_bytes

}  // namespace pc
