// Reading numbers out of text fields, independent of the locale.
#pragma once

#include <string>
#include <string_view>

namespace katalog {

// The text without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

// What a field holds when it is read as a number.
enum class NumberText {
    number,     // a finite decimal number
    not_number, // anything else: words, "inf", "nan", hexadecimal, nothing
    too_small,  // a decimal number closer to 0 than a double holds (1e-400)
    too_large,  // a decimal number beyond what a double holds (1e400)
};

// Reads the whole of text, spaces and tabs around it allowed, as a decimal
// number (optional sign, digits, optional point, optional exponent).
NumberText read_number(std::string_view text, double& value);

// True when the whole of text is a finite decimal number (read_number gives
// NumberText::number).
bool parse_number(std::string_view text, double& value);

// What is wrong with a field that is not a number, for messages: "is not a
// number", "is a number too small for a double (nearer 0 than 1e-308)" or
// "is a number too large for a double (beyond 1.8e308)".
const char* number_problem(NumberText what);

// A number as the converter writes it in its words (titles, reports): the
// shortest of printf's %g.
std::string number_text(double value);

// Parses text made of decimal digits only (no sign, no spaces) as an integer.
bool parse_digits(std::string_view text, long& value);

}  // namespace katalog
