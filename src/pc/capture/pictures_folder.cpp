/*
 * Works on strings alone, touching neither disk nor environment: one function builds the path of
 * user-dirs.dirs, the other scans that file's text, passed in by the caller, line by line for the
 * folder.
 */
#include "pc/capture/pictures_folder.h"

namespace pc {

namespace {

bool absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The value of one line NAME="VALUE" (spaces allowed around the '='), or
// false when the line is no such line for name.
bool value_of(const std::string& line, const std::string& name, std::string& value)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, name.size(), name) != 0)
        return false;
    // Only blanks may stand between name and '=', so a longer name that merely begins with name is
    // rejected here.
    at = line.find_first_not_of(" \t", at + name.size());
    if (at == std::string::npos || line[at] != '=')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return false;
    value.clear();
    for (at++; at < line.size(); at++) {
        char c = line[at];
        if (c == '"')
            return true;
        // The escaped character is taken as it is, so \" adds a quote instead of ending the value.
        if (c == '\\' && at + 1 < line.size())
            c = line[++at];
        value += c;
    }
    return false;  // no closing quote
}

}  // namespace

std::string user_dirs_file(const std::string& home, const char* xdg_config_home)
{
    if (xdg_config_home && absolute(xdg_config_home))
        return std::string(xdg_config_home) + "/user-dirs.dirs";
    return home + "/.config/user-dirs.dirs";
}

std::string pictures_folder(const std::string& home, const std::string& user_dirs)
{
    if (!absolute(home))
        return "";
    std::string folder = home + "/Pictures";
    size_t start = 0;
    while (start < user_dirs.size()) {
        size_t end = user_dirs.find('\n', start);
        if (end == std::string::npos)
            end = user_dirs.size();
        std::string value;
        if (value_of(user_dirs.substr(start, end - start), "XDG_PICTURES_DIR", value)) {
            // "$HOMEX/a" fails this test and is not absolute either, so folder keeps its earlier
            // value.
            if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
                folder = home + value.substr(5);
            else if (absolute(value))
                folder = value;
        }
        start = end + 1;
    }
    // With home "/home/u", "$HOME/" gives "/home/u"; a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace pc
