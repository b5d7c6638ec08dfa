/*
 * Builds the catalogue's default title from the selection and its inputs, and checks a title given
 * by the user. Both keep to longest_title, but default_title cuts what is too long and puts
 * question marks into the file name, while title_is_valid refuses the title with a message.
 */
#include "katalog/output/title.h"

#include <cmath>
#include <cstdio>

#include "katalog/output/catalogue_text.h"
#include "katalog/stars/numbers.h"

namespace katalog {

namespace {

bool printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

// The file's own name, without its directories, in printable ASCII.
std::string base_name(const std::string& path)
{
    if (path == "-")
        return "standard input";
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
    for (char& c : name)
        if (!printable_ascii(c))
            c = '?';
    return name;
}

}  // namespace

std::string default_title(const std::string& input_name, size_t input_files,
                          const std::string& format, const Selection& selection, size_t count)
{
    // With the default limits, 100 brightest stars from data/hyg.csv give "Talvex: the 100
    // brightest stars, from hyg.csv (HYG-style CSV)".
    std::string title = "Talvex: the " + std::to_string(count) +
                        (selection.order == Order::nearest ? " nearest stars" : " brightest stars");
    if (selection.min_parallax > 0)
        title += " with parallax >= " + number_text(selection.min_parallax) + " mas";
    // The default limit is infinity, which adds no words.
    if (std::isfinite(selection.max_distance))
        title += " within " + number_text(selection.max_distance) + " pc";
    const std::string source =
        input_files == 1 ? base_name(input_name) : std::to_string(input_files) + " files";
    title += ", from " + source + " (" + format + ")";
    if (title.size() > longest_title)
        title.resize(longest_title);
    return title;
}

bool title_is_valid(const std::string& title, std::string& error)
{
    // Checked before the length, so that the bytes counted below are also characters.
    for (const char c : title)
        if (!printable_ascii(c)) {
            error = "the title may hold printable ASCII characters only";
            return false;
        }
    if (title.size() > longest_title) {
        error = "the title is " + std::to_string(title.size()) + " characters long; at most " +
                std::to_string(longest_title) + " fit";
        return false;
    }
    return true;
}

}  // namespace katalog
