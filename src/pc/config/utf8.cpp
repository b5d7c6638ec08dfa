/*
 * Decodes one UTF-8 character at a time; 0 stands for malformed, truncated or empty input.
 */
#include "pc/config/utf8.h"

namespace pc {

int utf8_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

size_t utf8_decode(const unsigned char* text, size_t n, char32_t& code)
{
    if (n == 0)
        return 0;
    const int length = utf8_length(text[0]);
    // Checked before the loop, so no byte beyond n is read.
    if (length == 0 || size_t(length) > n)
        return 0;
    constexpr char32_t lead_bits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For C3 A9: C3 & 1F = 3, then (3 << 6) | 29 = E9, all in hex.
    char32_t c = text[0] & lead_bits[length];
    for (int i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (text[i] & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80, whose value 0 is below 0x800, and surrogates.
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    code = c;
    return size_t(length);
}

}  // namespace pc
