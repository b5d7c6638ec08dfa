// The file reader's record reader: a record of four short numbers read in
// one pass with AVX2, BMI1 and BMI2. This file alone is compiled for them
// (CMakeLists.txt), and the reader calls it only where the processor has
// them (file_reader.cpp).
#include "io/file_reader.h"

#if TALVEX_READS_RECORDS
#include <immintrin.h>
#endif

#include <cstring>
#include <limits>

namespace pc {

#if TALVEX_READS_RECORDS

namespace {

// 32 bytes of a constant, one 64-bit pattern four times.
struct alignas(32) Lanes {
    uint64_t q[4];
};
constexpr Lanes four(uint64_t w) { return {{w, w, w, w}}; }
constexpr Lanes each_byte(unsigned char b) { return four(0x0101010101010101u * b); }

struct RecordConstants {
    Lanes zeros = each_byte('0');
    Lanes nines = each_byte(9);
    Lanes points = each_byte('.');
    Lanes spaces = each_byte(' ');
    Lanes above_space = each_byte(' ' + 1);
    Lanes pluses = each_byte('+');
    Lanes minuses = each_byte('-');
    Lanes ones = each_byte(1);
    Lanes tens_and_ones = four(0x010A010A010A010Au);           // bytes 10, 1
    Lanes hundreds_and_ones = four(0x0001006400010064u);       // 16-bit 100, 1
    Lanes ten_thousands_and_ones = four(0x0001271000012710u);  // 16-bit 10000, 1
    Lanes lane_ones = four(1);
    Lanes most_points = {{1, 1, 1, 0}};  // the integer has none
    Lanes sign_bits = four(0x8000000080000000u);
    Lanes low_halves = {{0x0000000200000000u, 0x0000000600000004u, 0, 0}};  // 32-bit 0, 2, 4, 6
    alignas(32) float powers_of_ten[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
};
const RecordConstants record_constants;

// The constants as the instructions' memory operands: the compiler is not
// told what they hold, or it builds each anew from an immediate.
const RecordConstants* constants()
{
    const RecordConstants* c = &record_constants;
    asm("" : "+r"(c));
    return c;
}

inline __m256i load(const Lanes& l)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.q));
}

inline __m128i load128(const Lanes& l)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(l.q));
}

}  // namespace

// A record of four short numbers (three floats and an integer, as
// read_short_float and read_short_int read them), separated by spaces, all
// inside the buffer and within its first 32 bytes: one pass over the bytes
// finds where each number ends, so that no number's end waits for the one
// before it, and all four numbers' digits are summed up at once. The first
// float is returned, the others kept for the reads that follow (read_float
// and read_int hand them out where they begin). Anything else reads nothing
// here, and NaN, which no short number is, is returned.
float FileReader::read_record()
{
    // (No inline function of the reader is called here: compiled for AVX2,
    // its copy might stand in for the others.)
    const unsigned char* const p = bytes_ + front + pos_;
    const RecordConstants& k = *constants();
    constexpr float nothing = std::numeric_limits<float>::quiet_NaN();
    // A digit or a point just before: the number began before p, and p is
    // no place to start a record from. A sign just before is no part of a
    // number read from p, while the lanes below would take it for the first
    // number's. (A comma and a slash too: they cost no more.)
    if (unsigned(p[-1] - '+') <= unsigned('9' - '+'))
        return nothing;

    // What the 32 bytes from p on are, bit i for byte i.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before_v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i d = _mm256_sub_epi8(v, load(k.zeros));
    const __m256i numbers = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(d, load(k.nines)), d),
                                            _mm256_cmpeq_epi8(v, load(k.points)));
    // Blank: a space or a control byte, and (signed) a byte from 128 on,
    // which ends a number as well; all but the space are controls.
    const __m256i blanks = _mm256_cmpgt_epi8(load(k.above_space), v);
    const __m256i controls = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, load(k.spaces)), blanks);
    const __m256i signs =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, load(k.pluses)), _mm256_cmpeq_epi8(v, load(k.minuses)));
    const __m256i sign_first = _mm256_and_si256(signs, _mm256_cmpgt_epi8(load(k.above_space), before_v));
    // The bytes that may be in a record: blanks but controls, number bytes,
    // signs first in a number.
    const __m256i fitting =
        _mm256_andnot_si256(controls, _mm256_or_si256(blanks, _mm256_or_si256(numbers, sign_first)));
    const uint32_t blank = uint32_t(_mm256_movemask_epi8(blanks));
    const uint32_t fit = uint32_t(_mm256_movemask_epi8(fitting));

    // The numbers are the runs of bytes that are not blank (the byte before
    // p counts as blank); each ends at the blank after it. _tzcnt_u32 gives
    // 32 when there is none.
    const uint32_t ends = blank & ~((blank << 1) | 1);
    const int end0 = int(_tzcnt_u32(ends));
    const int end1 = int(_tzcnt_u32(_blsr_u32(ends)));
    const int end2 = int(_tzcnt_u32(_blsr_u32(_blsr_u32(ends))));
    const int end3 = int(_tzcnt_u32(_blsr_u32(_blsr_u32(_blsr_u32(ends)))));
    if (end3 >= 32 || pos_ + end3 >= limit_ || (~fit & _bzhi_u32(~0u, unsigned(end3))) != 0)
        return nothing;

    // The eight bytes before each number's end, one number in each 64-bit
    // lane (the buffer's front bytes are there for the first).
    auto eight_before = [&](int e) {
        int64_t w;
        std::memcpy(&w, p + e - 8, sizeof w);
        return w;
    };
    const __m256i x = _mm256_setr_epi64x(eight_before(end0), eight_before(end1), eight_before(end2),
                                         eight_before(end3));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i xd = _mm256_sub_epi8(x, load(k.zeros));
    const __m256i xdigits = _mm256_cmpeq_epi8(_mm256_min_epu8(xd, load(k.nines)), xd);
    const __m256i xpoints = _mm256_cmpeq_epi8(x, load(k.points));
    // The bytes up to the last one that is no digit or point (the blank or
    // the sign before the number): all but the number's.
    __m256i outside = _mm256_cmpeq_epi8(_mm256_or_si256(xdigits, xpoints), zero);
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 8));
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 16));
    outside = _mm256_or_si256(outside, _mm256_srli_epi64(outside, 32));
    const __m256i own_digits = _mm256_andnot_si256(outside, xdigits);
    const __m256i own_point = _mm256_andnot_si256(outside, xpoints);
    // The bytes up to the point (all of them without one), and the count of
    // points.
    const __m256i point_bits = _mm256_and_si256(own_point, load(k.ones));
    const __m256i up_to_point = _mm256_sub_epi64(_mm256_slli_epi64(point_bits, 8), load(k.lane_ones));
    const __m256i point_count = _mm256_sad_epu8(point_bits, zero);
    // A number needs a digit, at most one point (the integer none), and a
    // byte in its lane that is not its own: else it may be longer than that.
    const __m256i unusual =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi64(own_digits, zero), _mm256_cmpeq_epi64(outside, zero)),
                        _mm256_cmpgt_epi64(point_count, load(k.most_points)));
    if (!_mm256_testz_si256(unusual, unusual))
        return nothing;

    // The digits before the point move up into its place; then pairs of
    // digits are summed up, then fours, then all (at most seven).
    const __m256i own_values = _mm256_and_si256(xd, own_digits);
    const __m256i to_point = _mm256_andnot_si256(_mm256_cmpeq_epi64(point_count, zero), up_to_point);
    const __m256i joined = _mm256_blendv_epi8(own_values, _mm256_slli_epi64(own_values, 8), to_point);
    const __m256i pairs = _mm256_maddubs_epi16(joined, load(k.tens_and_ones));
    const __m256i fours = _mm256_madd_epi16(pairs, load(k.hundreds_and_ones));
    const __m256i alls = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), load(k.ten_thousands_and_ones));
    const __m128i mantissas = _mm256_castsi256_si128(_mm256_permute4x64_epi64(alls, 0x08));
    // The digits behind the point (none without one), and the sign bit
    // beside their count when the byte before the number is a minus.
    const __m256i fraction =
        _mm256_sad_epu8(_mm256_and_si256(_mm256_andnot_si256(up_to_point, own_digits), load(k.ones)), zero);
    const __m256i before = _mm256_andnot_si256(_mm256_srli_epi64(outside, 8), outside);
    const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(x, load(k.minuses)), before);
    const __m256i sign_and_fraction =
        _mm256_or_si256(fraction, _mm256_andnot_si256(_mm256_cmpeq_epi64(minus, zero), load(k.sign_bits)));
    const __m128i signs_and_fractions =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sign_and_fraction, load(k.low_halves)));
    // The mantissa divided by 10^fraction in single precision, which gives
    // exact_quotient's float for every short number (the test
    // ExactQuotient.EveryShortNumberRoundsAsTheFloatDivision checks them
    // all), the sign set afterwards. (The permutation that picks the power
    // reads only the index's low three bits.)
    const __m128 powers = _mm256_castps256_ps128(
        _mm256_permutevar8x32_ps(_mm256_load_ps(k.powers_of_ten), _mm256_castsi128_si256(signs_and_fractions)));
    const __m128 floats = _mm_xor_ps(_mm_div_ps(_mm_cvtepi32_ps(mantissas), powers),
                                     _mm_castsi128_ps(_mm_and_si128(signs_and_fractions, load128(k.sign_bits))));
    // The integer's value, exact in a float, saturated to 16 bits.
    const __m128i whole = _mm_packs_epi32(_mm_cvttps_epi32(floats), _mm_setzero_si128());

    floats_ahead_.at[0] = pos_ + end0;
    floats_ahead_.end[0] = floats_ahead_.at[1] = pos_ + end1;
    floats_ahead_.end[1] = pos_ + end2;
    // (Values 0 and 1 the record's second and third.)
    _mm_storel_pi(reinterpret_cast<__m64*>(floats_ahead_.value), _mm_shuffle_ps(floats, floats, 0x09));
    next_float_ = 0;
    int_ahead_.at = pos_ + end2;
    int_ahead_.end = pos_ + end3;
    int_ahead_.value = int16_t(_mm_extract_epi16(whole, 3));
    pos_ += end0;
    return _mm_cvtss_f32(floats);
}

#endif

}  // namespace pc
