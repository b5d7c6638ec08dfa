// Text between the PC's UTF-8 and Windows' UTF-16, and Windows' errors in
// words.
#pragma once

#include <string>

namespace pc {

std::wstring wide(const std::string& utf8);
std::string utf8_of(const std::wstring& text);
// A path in the code page the C library's file calls take (the process's
// ANSI code page: UTF-8 where the manifest asks for it).
std::string file_path_of(const std::wstring& path);

// What GetLastError's code means, in one line.
std::string system_error(unsigned long code);

}  // namespace pc
