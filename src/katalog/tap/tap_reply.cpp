/*
 * Picks single facts out of a service's XML replies by scanning the text, without building a
 * document tree. find_start_tag locates an element, element_content and attribute cut views out of
 * the caller's buffer, and plain_text copies the chosen piece into a string fit for a message.
 * xml_element_text and votable_error follow that path, while reply_excerpt applies plain_text
 * alone to a reply of any kind. No state is kept, and a piece that is not found comes out as empty
 * text.
 */
#include "katalog/tap/tap_reply.h"

#include <array>
#include <utility>

namespace katalog {

namespace {

constexpr size_t longest_message = 400;

// Entities replaced, runs of white space made one space, trimmed, cut to
// a message's length.
std::string plain_text(std::string_view text)
{
    constexpr std::array<std::pair<std::string_view, char>, 5> entities = {{
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    std::string out;
    // White space seen but not yet written: it becomes one space when another character follows,
    // so runs shrink and trailing space is dropped. None is noted while out is empty, which trims
    // the front.
    bool space = false;
    for (size_t i = 0; i < text.size() && out.size() < longest_message; i++) {
        char c = text[i];
        if (c == '&')
            for (const auto& [name, replaced] : entities)
                if (text.substr(i, name.size()) == name) {
                    c = replaced;
                    // The loop's own i++ steps over the last character. Entities are replaced
                    // once: "&amp;lt;" gives "&lt;", not "<".
                    i += name.size() - 1;
                    break;
                }
        const bool is_space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (is_space) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        // Bytes from 0x80 up pass unchanged, so that UTF-8 letters do not become '?' as control
        // characters do.
        out += (c >= 0x20 && c < 0x7F) || (unsigned char)c >= 0x80 ? c : '?';
    }
    return out;
}

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

// Where the start tag of an element of this local name begins, from at on.
size_t find_start_tag(std::string_view xml, std::string_view name, size_t at)
{
    for (;;) {
        at = xml.find(name, at);
        if (at == std::string_view::npos)
            return at;
        const size_t after = at + name.size();
        // "<name" or "<prefix:name".
        size_t begin = at;
        if (begin > 1 && xml[begin - 1] == ':') {
            begin--;
            while (begin > 0 && name_char(xml[begin - 1]))
                begin--;
        }
        // The last test refuses an empty prefix, "<:name". End tags fail because '/' stands before
        // their name.
        const bool tag = begin > 0 && xml[begin - 1] == '<' && begin + 1 != at;
        // The name must end here: a search for "phase" passes over "<phases>" and "<phase:x>".
        if (tag && after < xml.size() && !name_char(xml[after]) && xml[after] != ':')
            return begin - 1;
        at = after;
    }
}

// The text between the start tag at start and the next end tag.
std::string_view element_content(std::string_view xml, size_t start)
{
    const size_t close = xml.find('>', start);
    if (close == std::string_view::npos || xml[close - 1] == '/')
        return {};
    // Any end tag ends the text, whatever its name, so this suits elements that hold only text. A
    // document cut off before one gives all that is left.
    const size_t end = xml.find("</", close);
    return xml.substr(close + 1, (end == std::string_view::npos ? xml.size() : end) - close - 1);
}

// An attribute's value in the start tag at start.
std::string_view attribute(std::string_view xml, size_t start, std::string_view name)
{
    // The view begins at '<', so a match of an attribute's name is never at index 0 and tag[at -
    // 1] stays in range.
    const std::string_view tag = xml.substr(start, xml.find('>', start) - start);
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        size_t i = at + name.size();
        // Looking for "name", this passes over the tail of "surname".
        if (!name_char(tag[at - 1]) && i < tag.size()) {
            while (i < tag.size() && tag[i] == ' ')
                i++;
            if (i + 1 < tag.size() && tag[i] == '=') {
                i++;
                while (i < tag.size() && tag[i] == ' ')
                    i++;
                const char quote = tag[i];
                const size_t end = tag.find(quote, i + 1);
                if ((quote == '"' || quote == '\'') && end != std::string_view::npos)
                    return tag.substr(i + 1, end - i - 1);
            }
        }
    }
    return {};
}

}  // namespace

bool looks_like_xml(std::string_view content_type, std::string_view body)
{
    if (content_type.find("xml") != std::string_view::npos)
        return true;
    const size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

std::string xml_element_text(std::string_view xml, std::string_view name)
{
    const size_t start = find_start_tag(xml, name, 0);
    return start == std::string_view::npos ? std::string() : plain_text(element_content(xml, start));
}

std::string votable_error(std::string_view xml)
{
    // Other INFO elements may come before the status, so the search goes on from the end of each
    // tag that does not match.
    for (size_t at = find_start_tag(xml, "INFO", 0); at != std::string_view::npos;
         at = find_start_tag(xml, "INFO", xml.find('>', at))) {
        if (attribute(xml, at, "name") != "QUERY_STATUS" || attribute(xml, at, "value") != "ERROR")
            continue;
        const std::string text = plain_text(element_content(xml, at));
        // Empty means "no error" to the caller, so an error without text, such as a self-closed
        // INFO, needs words of its own.
        return text.empty() ? "(no message)" : text;
    }
    return {};
}

std::string reply_excerpt(std::string_view body)
{
    // White space and entities shrink, so up to 1600 bytes are read to fill 160; the limit spares
    // scanning a large body.
    std::string text = plain_text(body.substr(0, 4 * longest_message));
    if (text.size() > 160)
        text = text.substr(0, 160) + "...";
    return text;
}

}  // namespace katalog
