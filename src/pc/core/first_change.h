// Where two rows of bytes first differ, eight bytes at a time: a star
// field's rows are nearly all alike, so the painters and the recorders that
// follow what changed look for it often.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pc {

// The first index from at on where the rows a and b differ, or end.
inline int first_change(const unsigned char* a, const unsigned char* b, int at, int end)
{
    for (; end - at >= 8; at += 8) {
        uint64_t wa, wb;
        std::memcpy(&wa, a + at, sizeof wa);
        std::memcpy(&wb, b + at, sizeof wb);
        if (const uint64_t d = wa ^ wb) {
            if constexpr (std::endian::native == std::endian::little)
                return at + std::countr_zero(d) / 8;
            else
                return at + std::countl_zero(d) / 8;
        }
    }
    while (at < end && a[at] == b[at])
        at++;
    return at;
}

}  // namespace pc
