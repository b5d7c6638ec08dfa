// Reading UTF-8: one decoder for every place that takes text in (the
// console's bytes, the window's typed text, the terminal's keys).
#pragma once

#include <cstddef>

namespace pc {

// How many bytes the sequence that lead begins has (1 for ASCII, 2 to 4),
// or 0 for a byte that begins none (a continuation byte, 0xC0, 0xC1, 0xF5
// and above).
int utf8_length(unsigned char lead);

// The character of the sequence at text (n bytes available): its length,
// with the code point in code; 0 when the bytes there are no valid UTF-8
// (a bad lead or continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF, or a sequence cut short by the end of the bytes).
size_t utf8_decode(const unsigned char* text, size_t n, char32_t& code);

}  // namespace pc
