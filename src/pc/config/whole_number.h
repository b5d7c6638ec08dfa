// A number the user gives the host (a setting's value, an option's), read
// strictly: decimal digits only, nothing before or after them.
#pragma once

namespace pc {

// The whole number text spells, when it is all digits (at least one) and at
// most most; false otherwise.
inline bool whole_number(const char* text, unsigned long long most, unsigned long long& n)
{
    n = 0;
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + unsigned(*p - '0');
        if (n > most)
            return false;
    }
    return true;
}

}  // namespace pc
