// Reading numbers out of text fields, independent of the locale.
#pragma once

#include <string_view>

// The text without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

// Parses the whole of text, spaces and tabs around it allowed, as a finite
// decimal number (optional sign, digits, optional point, optional exponent).
bool parse_number(std::string_view text, double& value);

// Parses text made of decimal digits only (no sign, no spaces) as an integer.
bool parse_digits(std::string_view text, long& value);
