#include "csv_fields.h"

#include <cstring>

bool split_csv_line(std::string_view line, std::vector<std::string_view>& fields,
                    std::string& unquoted)
{
    fields.clear();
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
            const char* first = ++q;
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
            std::string_view value(first, size_t(q - first));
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
            while (q < end && (*q == ' ' || *q == '\t'))
                q++;
            if (q < end && *q != ',')
                return false;
            fields.push_back(value);
            p = q;
        } else {
            const void* comma = std::memchr(p, ',', size_t(end - p));
            const char* stop = comma ? static_cast<const char*>(comma) : end;
            fields.emplace_back(p, size_t(stop - p));
            p = stop;
        }
        if (p >= end)
            return true;
        p++;  // the comma
    }
}
