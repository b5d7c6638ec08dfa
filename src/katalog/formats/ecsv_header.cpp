#include "katalog/formats/ecsv_header.h"

namespace katalog {

namespace {

constexpr size_t longest_header = 100000;  // lines; Gaia's 152 columns take about 1500

std::string_view trim(std::string_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r'))
        first++;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r'))
        last--;
    return text.substr(first, last - first);
}

// The YAML text of a comment line: "# text" or "#text".
std::string_view yaml_of(std::string_view line)
{
    if (line.empty())
        return line;
    line.remove_prefix(1);
    if (!line.empty() && line[0] == ' ')
        line.remove_prefix(1);
    return line;
}

size_t indentation(std::string_view text)
{
    size_t n = 0;
    while (n < text.size() && text[n] == ' ')
        n++;
    return n;
}

// A scalar as YAML writes it: plain, 'single' ('' for a quote) or "double"
// (backslash escapes). False when a quote is not closed.
bool scalar(std::string_view text, std::string& value)
{
    text = trim(text);
    value.clear();
    if (text.empty() || (text[0] != '\'' && text[0] != '"')) {
        value = text;
        return true;
    }
    const char quote = text[0];
    size_t i = 1;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c == quote) {
            if (quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                i++;
                continue;
            }
            break;
        }
        if (quote == '"' && c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            value += e == 't' ? '\t' : e == 'n' ? '\n' : e;
            continue;
        }
        value += c;
    }
    return i < text.size() && trim(text.substr(i + 1)).empty();
}

// "key: value" split at its first ": " (or a final ":"); false when there is none.
bool key_value(std::string_view text, std::string_view& key, std::string_view& value)
{
    size_t colon = text.find(": ");
    if (colon == std::string_view::npos) {
        text = trim(text);
        if (text.empty() || text.back() != ':')
            return false;
        colon = text.size() - 1;
    }
    key = trim(text.substr(0, colon));
    value = colon + 1 < text.size() ? trim(text.substr(colon + 1)) : std::string_view();
    return !key.empty();
}

// Walks a flow mapping's text as YAML reads it: a quote opens at the start
// of a value (after a space, a comma or a bracket) and closes at its match,
// '' standing for a quote inside '...' and a backslash escaping in "...".
// Calls at(i, depth) for every character outside quotes, after the depth
// of brackets is counted. False when a quote is not closed.
template <typename At>
bool walk_flow(std::string_view text, At at)
{
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (quote) {
            if (c == quote && quote == '\'' && i + 1 < text.size() && text[i + 1] == '\'')
                i++;
            else if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < text.size())
                i++;
            continue;
        }
        const char before = i == 0 ? ' ' : text[i - 1];
        if ((c == '\'' || c == '"') &&
            (before == ' ' || before == ',' || before == '{' || before == '['))
            quote = c;
        else if (c == '{' || c == '[')
            depth++;
        else if (c == '}' || c == ']')
            depth--;
        if (!at(i, depth))
            return false;
    }
    return quote == 0;
}

// The pairs of a flow mapping "{a: 1, b: 'x, y'}", split at the commas
// outside quotes and brackets. False when it is not closed.
bool flow_pairs(std::string_view text, std::vector<std::string_view>& pairs)
{
    pairs.clear();
    text = trim(text);
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return false;
    text = text.substr(1, text.size() - 2);
    size_t start = 0;
    int last_depth = 0;
    const bool whole = walk_flow(text, [&](size_t i, int depth) {
        last_depth = depth;
        if (depth < 0)
            return false;
        if (text[i] == ',' && depth == 0) {
            pairs.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        return true;
    });
    if (!whole || last_depth != 0)
        return false;
    if (!trim(text.substr(start)).empty() || !pairs.empty())
        pairs.push_back(text.substr(start));
    return true;
}

// Whether a flow mapping's braces are balanced yet (it may wrap over lines).
bool closed(std::string_view text)
{
    int last_depth = 0;
    const bool whole = walk_flow(text, [&](size_t, int depth) {
        last_depth = depth;
        return true;
    });
    return whole && last_depth <= 0;
}

bool set_field(EcsvColumn& column, std::string_view key, std::string_view value,
               std::string& error)
{
    std::string text;
    if (!scalar(value, text)) {
        error = "a quoted value is not closed: " + std::string(value);
        return false;
    }
    if (key == "name")
        column.name = text;
    else if (key == "unit")
        column.unit = text;
    return true;
}

}  // namespace

bool is_ecsv_start(std::string_view line) { return line.substr(0, 7) == "# %ECSV"; }

bool read_ecsv_header(const std::vector<std::string>& lines, EcsvHeader& header,
                      std::string& error, size_t& error_line)
{
    header = EcsvHeader{};
    error_line = 0;
    auto fail = [&](size_t line, const std::string& what) {
        error = "ECSV header: " + what;
        error_line = line;
        return false;
    };
    if (lines.empty() || !is_ecsv_start(lines[0]))
        return fail(0, "the first line is not \"# %ECSV VERSION\"");
    header.version = trim(std::string_view(lines[0]).substr(7));
    if (header.version.empty())
        return fail(0, "no version after %ECSV");
    if (lines.size() > longest_header)
        return fail(longest_header, "more than " + std::to_string(longest_header) + " lines");
    if (lines.size() < 2 || trim(yaml_of(lines[1])) != "---")
        return fail(lines.size() < 2 ? 0 : 1, "the second line is not \"# ---\"");

    std::string_view section;  // the top-level key the lines stand under
    bool in_column = false;
    size_t column_keys = 0;  // the indentation of the open column's keys
    std::vector<std::string_view> pairs;
    for (size_t i = 2; i < lines.size(); i++) {
        if (lines[i].empty() || lines[i][0] != '#')
            return fail(i, "a line that is not a comment");
        std::string_view text = yaml_of(lines[i]);
        if (trim(text).empty())
            continue;
        const size_t indent = indentation(text);
        std::string_view key, value;
        if (indent == 0 && text[0] != '-') {
            if (!key_value(text, key, value))
                return fail(i, "not \"key: value\": " + std::string(trim(text)));
            section = key;
            in_column = false;
            if (key == "delimiter") {
                std::string d;
                if (!scalar(value, d) || d.size() != 1)
                    return fail(i, "the delimiter is not one character: " + std::string(value));
                header.delimiter = d[0];
            }
            if (key == "datatype" && !value.empty())
                return fail(i, "datatype is not a list");
            continue;
        }
        if (section != "datatype")
            continue;  // meta and the like
        const std::string_view item = trim(text);
        if (item[0] == '-' && (item.size() == 1 || item[1] == ' ')) {
            // A new column: "- {name: a, ...}" or "- name: a".
            header.columns.emplace_back();
            EcsvColumn& column = header.columns.back();
            std::string rest(trim(item.substr(1)));
            in_column = false;
            if (!rest.empty() && rest[0] == '{') {
                size_t last = i;
                while (!closed(rest) && last + 1 < lines.size() && !lines[last + 1].empty() &&
                       lines[last + 1][0] == '#') {
                    rest += ' ';
                    rest += trim(yaml_of(lines[++last]));
                }
                if (!flow_pairs(rest, pairs))
                    return fail(i, "a {...} column that is not closed properly");
                for (const std::string_view pair : pairs) {
                    if (!key_value(pair, key, value))
                        return fail(i, "not \"key: value\" in {...}: " + std::string(trim(pair)));
                    if (!set_field(column, key, value, error))
                        return fail(i, error);
                }
                i = last;
            } else if (!rest.empty()) {
                if (!key_value(rest, key, value))
                    return fail(i, "not \"key: value\": " + rest);
                if (!set_field(column, key, value, error))
                    return fail(i, error);
                in_column = true;
                column_keys = indent + 2;
            } else {
                // "-" alone: the keys follow on lines of their own, as
                // deep as the first of them.
                in_column = true;
                column_keys = 0;
            }
            continue;
        }
        if (in_column && column_keys == 0)
            column_keys = indent;
        // A key of the open column; deeper lines (its meta) are passed over.
        if (in_column && indent == column_keys) {
            if (!key_value(text, key, value))
                return fail(i, "not \"key: value\": " + std::string(trim(text)));
            if (!set_field(header.columns.back(), key, value, error))
                return fail(i, error);
        } else if (!in_column && indent <= 2) {
            return fail(i, "a datatype entry that does not begin with \"- \"");
        }
    }
    if (header.columns.empty())
        return fail(lines.size() - 1, "no datatype list of columns");
    for (size_t c = 0; c < header.columns.size(); c++)
        if (header.columns[c].name.empty())
            return fail(lines.size() - 1, "column " + std::to_string(c + 1) + " has no name");
    return true;
}

std::vector<std::string> ecsv_header_lines(const EcsvHeader& header)
{
    // Every value in single quotes, so that any text reads back the same.
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (const char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    std::vector<std::string> lines = {"# %ECSV " + header.version, "# ---",
                                      "# delimiter: " + quoted(std::string(1, header.delimiter)),
                                      "# datatype:"};
    for (const EcsvColumn& c : header.columns) {
        std::string line = "# - {name: " + quoted(c.name);
        if (c.unit)
            line += ", unit: " + quoted(*c.unit);
        lines.push_back(line + ", datatype: string}");
    }
    lines.push_back("# schema: astropy-2.0");
    return lines;
}

}  // namespace katalog
