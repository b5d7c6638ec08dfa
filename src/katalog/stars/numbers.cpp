#include "katalog/stars/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace katalog {

namespace {

// The powers of ten a double holds exactly.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case of catalogue fields, "-12.3456": at most 15 digits, a
// point, no exponent. The digits make an integer below 2^53, held exactly,
// and one division by an exact power of ten rounds it once: the same
// correctly rounded value that from_chars gives. False for anything else.
bool short_decimal(std::string_view text, double& value)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    uint64_t digits = 0;
    int count = 0, after_point = -1;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + uint64_t(c - '0');
            count++;
            if (after_point >= 0)
                after_point++;
        } else if (c == '.' && after_point < 0) {
            after_point = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || count > 15)
        return false;
    const double magnitude = after_point > 0 ? double(digits) / exact_powers[after_point]
                                             : double(digits);
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

std::string_view trimmed(std::string_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        first++;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        last--;
    return text.substr(first, last - first);
}

NumberText read_number(std::string_view text, double& value)
{
    text = trimmed(text);
    // from_chars takes a minus sign but no plus sign.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    if (text.empty())
        return NumberText::not_number;
    if (short_decimal(text, value))
        return NumberText::number;
    // Only decimal notation: no "inf", "nan" or hexadecimal words.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return NumberText::not_number;
    double parsed;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (end != text.data() + text.size())
        return NumberText::not_number;
    if (error == std::errc::result_out_of_range) {
        // A well-formed number whose size a double cannot hold: which way
        // it falls out is told by its exponent's sign (a mantissa of zeros,
        // 0e-999, is no number too small: it is zero, and from_chars takes it).
        const size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        return tiny ? NumberText::too_small : NumberText::too_large;
    }
    if (error != std::errc() || !std::isfinite(parsed))
        return NumberText::not_number;
    value = parsed;
    return NumberText::number;
}

bool parse_number(std::string_view text, double& value)
{
    return read_number(text, value) == NumberText::number;
}

const char* number_problem(NumberText what)
{
    switch (what) {
    case NumberText::too_small:
        return "is a number too small for a double (nearer 0 than 1e-308)";
    case NumberText::too_large:
        return "is a number too large for a double (beyond 1.8e308)";
    case NumberText::number:
    case NumberText::not_number:
        break;
    }
    return "is not a number";
}

bool parse_digits(std::string_view text, long& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    value = n;
    return true;
}

std::string number_text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace katalog
