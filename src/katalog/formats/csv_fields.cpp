#include "katalog/formats/csv_fields.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace katalog {
#endif

namespace {

// A line with no quote: its fields run from comma to comma. Sixteen bytes
// at a time are compared with the comma, and each comma found ends a field.
bool split_plain(std::string_view line, std::vector<std::string_view>& fields, size_t limit,
                 bool& whole)
{
    const char* p = line.data();
    const size_t n = line.size();
    size_t start = 0, i = 0;
    auto field_ends = [&](size_t comma) {
        fields.emplace_back(p + start, comma - start);
        start = comma + 1;
        return fields.size() == limit;
    };
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
        while (mask) {
            if (field_ends(i + size_t(__builtin_ctz(mask)))) {
                whole = false;
                return true;
            }
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; i++)
        if (p[i] == ',' && field_ends(i)) {
            whole = false;
            return true;
        }
    fields.emplace_back(p + start, n - start);
    return true;
}

// The field quoted from q (just after its opening quote) to its closing
// quote, "" standing for one quote; q is left after the closing quote.
// False when it is not closed.
bool quoted_field(const char*& q, const char* end, std::string& unquoted, std::string_view& value)
{
    const char* first = q;
    bool doubled = false;
    for (;;) {
        if (q >= end)
            return false;
        if (*q == '"') {
            if (q + 1 < end && q[1] == '"') {
                doubled = true;
                q += 2;
                continue;
            }
            break;
        }
        q++;
    }
    value = std::string_view(first, size_t(q - first));
    if (doubled) {
        const size_t start = unquoted.size();
        for (size_t i = 0; i < value.size(); i++) {
            unquoted += value[i];
            if (value[i] == '"')
                i++;  // the second of the pair
        }
        value = std::string_view(unquoted).substr(start);
    }
    q++;  // the closing quote
    return true;
}

// Fields separated by runs of spaces.
bool split_spaced(std::string_view line, std::vector<std::string_view>& fields,
                  std::string& unquoted, size_t limit, bool& whole)
{
    unquoted.clear();
    unquoted.reserve(line.size());
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    for (;;) {
        while (p < end && *p == ' ')
            p++;
        if (p >= end)
            return true;
        if (fields.size() == limit) {
            whole = false;
            return true;
        }
        std::string_view value;
        if (*p == '"') {
            p++;
            if (!quoted_field(p, end, unquoted, value) || (p < end && *p != ' '))
                return false;
        } else {
            const char* q = p;
            while (q < end && *q != ' ')
                q++;
            value = std::string_view(p, size_t(q - p));
            p = q;
        }
        fields.push_back(value);
    }
}

}  // namespace


bool split_csv_line(std::string_view line, std::vector<std::string_view>& fields,
                    std::string& unquoted, size_t limit, bool& whole, char delimiter)
{
    whole = true;
    fields.clear();
    if (delimiter == ' ')
        return split_spaced(line, fields, unquoted, limit, whole);
    if (!std::memchr(line.data(), '"', line.size()))
        return split_plain(line, fields, limit, whole);
    unquoted.clear();
    // Every unquoted field is shorter than the line: with room for all of
    // them reserved, appending never moves the views already taken.
    unquoted.reserve(line.size());
    const char* const end = line.data() + line.size();
    const char* p = line.data();
    for (;;) {
        const char* q = p;
        while (q < end && (*q == ' ' || *q == '\t'))
            q++;
        if (q < end && *q == '"') {
            // Quoted: up to the closing quote, then only spaces before the comma.
            q++;
            std::string_view value;
            if (!quoted_field(q, end, unquoted, value))
                return false;
            while (q < end && (*q == ' ' || *q == '\t'))
                q++;
            if (q < end && *q != ',')
                return false;
            fields.push_back(value);
            p = q;
        } else {
            // Catalogue fields are short: a plain loop finds their end
            // sooner than a call would.
            while (q < end && *q != ',')
                q++;
            fields.emplace_back(p, size_t(q - p));
            p = q;
        }
        if (p >= end)
            return true;
        if (fields.size() == limit) {
            whole = false;
            return true;
        }
        p++;  // the comma
    }
}

}  // namespace katalog
