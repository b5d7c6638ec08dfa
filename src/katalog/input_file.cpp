#include "input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool read_input_file(const std::string& name, InputFile& file, std::string& error)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(f);
    const int read_errno = errno;
    std::fclose(f);
    if (failed) {
        error = "cannot read " + name + ": " + std::strerror(read_errno);
        return false;
    }

    file.name = name;
    file.lines.clear();
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        if (end > start && bytes[end - 1] == '\r')
            end--;
        file.lines.push_back(bytes.substr(start, end - start));
        start = next;
    }
    return true;
}

std::string line_message(const InputFile& file, long line_number, const std::string& what)
{
    return file.name + ":" + std::to_string(line_number) + ": " + what;
}

bool is_blank_or_comment(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

size_t first_content_line(const InputFile& file)
{
    size_t i = 0;
    while (i < file.lines.size() && is_blank_or_comment(file.lines[i]))
        i++;
    return i;
}
