#include "io/number_text.h"

namespace pc {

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

}  // namespace pc
