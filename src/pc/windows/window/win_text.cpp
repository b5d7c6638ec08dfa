/*
 * Converts strings by calling the Windows function twice, once for the length and once to fill a
 * string of that size. A conversion that fails gives an empty string, not an error.
 */
#include "pc/windows/window/win_text.h"

#include <windows.h>

namespace pc {

namespace {

std::string narrow(const std::wstring& text, UINT code_page)
{
    // Windows treats a length of zero as an error, so empty text is answered before the call.
    if (text.empty())
        return "";
    const int n = WideCharToMultiByte(code_page, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(code_page, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return L"";
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string utf8_of(const std::wstring& text) { return narrow(text, CP_UTF8); }

std::string file_path_of(const std::wstring& path) { return narrow(path, CP_ACP); }

std::string system_error(unsigned long code)
{
    wchar_t* text = nullptr;
    // Windows allocates the buffer, which is freed with LocalFree once copied. Inserts such as %1
    // stay as they are, since no arguments are passed.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring said = text ? text : L"";
    if (text)
        LocalFree(text);
    // "Access is denied." with its line break becomes "Access is denied"; a code without a message
    // gives "error " and its number.
    while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L' ' || said.back() == L'.'))
        said.pop_back();
    return said.empty() ? "error " + std::to_string(code) : utf8_of(said);
}

}  // namespace pc
