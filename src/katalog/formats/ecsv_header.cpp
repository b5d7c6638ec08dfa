#include "katalog/formats/ecsv_header.h"

namespace katalog {

namespace {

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
// The walk may be fed in parts (a mapping wrapped over lines): it keeps
// where it stands between them, so each byte is looked at once.
struct FlowWalk {
    int depth = 0;
    char quote = 0;
    char before = ' ';    // the byte before the next
    bool skip = false;    // the next byte is the second of '' or of a \ escape

    // Calls at(i, depth) for every character of text outside quotes, after
    // the depth of brackets is counted; false when at() says to stop.
    template <typename At>
    bool feed(std::string_view text, At at)
    {
        for (size_t i = 0; i < text.size(); i++) {
            const char c = text[i];
            if (skip) {
                skip = false;
                before = c;
                continue;
            }
            if (quote) {
                const bool has_next = i + 1 < text.size();
                if (c == quote && quote == '\'' && has_next && text[i + 1] == '\'')
                    skip = true;
                else if (c == quote)
                    quote = 0;
                else if (c == '\\' && quote == '"' && has_next)
                    skip = true;
                before = c;
                continue;
            }
            if ((c == '\'' || c == '"') &&
                (before == ' ' || before == ',' || before == '{' || before == '['))
                quote = c;
            else if (c == '{' || c == '[')
                depth++;
            else if (c == '}' || c == ']')
                depth--;
            before = c;
            if (!at(i, depth))
                return false;
        }
        return true;
    }
};

// The whole text walked at once. False when a quote is not closed.
template <typename At>
bool walk_flow(std::string_view text, At at)
{
    FlowWalk walk;
    return walk.feed(text, at) && walk.quote == 0;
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

std::string ecsv_header_too_long(size_t lines, size_t bytes)
{
    if (lines > ecsv_header_most_lines)
        return "more than " + std::to_string(ecsv_header_most_lines) +
               " lines; not a star catalogue's header";
    if (bytes > ecsv_header_most_bytes)
        return "more than " + std::to_string(ecsv_header_most_bytes >> 20) +
               " MiB; not a star catalogue's header";
    return "";
}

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
    if (lines.size() > ecsv_header_most_lines)
        return fail(ecsv_header_most_lines, ecsv_header_too_long(lines.size(), 0));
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
                // Its braces balanced yet? Each line joined is walked once,
                // from where the walk stood.
                FlowWalk walk;
                int depth = 0;
                const auto track = [&](size_t, int d) {
                    depth = d;
                    return true;
                };
                walk.feed(rest, track);
                auto closed = [&] { return walk.quote == 0 && depth <= 0; };
                size_t last = i;
                while (!closed() && last + 1 < lines.size() && !lines[last + 1].empty() &&
                       lines[last + 1][0] == '#') {
                    const std::string_view more = trim(yaml_of(lines[++last]));
                    walk.feed(" ", track);
                    walk.feed(more, track);
                    rest += ' ';
                    rest += more;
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
