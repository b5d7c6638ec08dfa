// Text from outside (a setting, an argument, a server's name) as the host
// may show it in a message on a terminal: control bytes as '?', so that it
// stays on its line and cannot steer the terminal.
#pragma once

#include <string>

namespace pc {

inline std::string shown(std::string text)
{
    for (char& c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

}  // namespace pc
