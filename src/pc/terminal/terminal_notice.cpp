#include "pc/terminal/terminal_notice.h"

#include <vector>

#include "pc/config/utf8.h"

namespace pc {

namespace {

// A title or notice longer than this is shortened in any case.
constexpr int longest_title = 200;

// The text's characters, each whole (a UTF-8 sequence, or one byte).
std::vector<std::string> characters(const std::string& text, bool utf8)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        char32_t code = c;
        size_t n = c < 0x80 ? 1 : utf8 ? utf8_decode(bytes + i, text.size() - i, code) : 0;
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        if (n == 0 || control) {
            out.push_back("?");  // a control, or a byte that is no character
            i += n == 0 ? 1 : n;
            continue;
        }
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string terminal_safe(const std::string& text, bool utf8, int columns)
{
    std::vector<std::string> chars = characters(text, utf8);
    if (columns <= 0)
        return "";
    if (int(chars.size()) > columns) {
        // The start and the end, and "..." between.
        const int keep = columns > 3 ? columns - 3 : 0;
        const int head = keep / 2, tail = keep - head;
        std::vector<std::string> cut(chars.begin(), chars.begin() + head);
        if (columns >= 3)
            cut.insert(cut.end(), {".", ".", "."});
        cut.insert(cut.end(), chars.end() - tail, chars.end());
        chars = std::move(cut);
    }
    std::string out;
    for (const std::string& ch : chars)
        out += ch;
    return out;
}

std::string notice_on_row(const std::string& text, int row, int columns, bool utf8, const std::string& background)
{
    // Cursor and colours kept (DECSC), the row wiped in the background, the
    // text in bold (bright where the terminal has colour), then all put back
    // (DECRC). The last column stays empty, for terminals that wrap there.
    std::string out = "\x1b" "7\x1b[" + std::to_string(row) + ";1H\x1b[0m" + background + "\x1b[2K";
    if (!text.empty())
        out += "\x1b[1m " + terminal_safe(text, utf8, columns - 2);
    out += "\x1b[0m\x1b" "8";
    return out;
}

std::string terminal_title(const std::string& title, bool utf8)
{
    return "\x1b]2;" + terminal_safe(title, utf8, longest_title) + "\x1b\\";
}

}  // namespace pc
