#include "csv_fields.h"

bool split_csv_line(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    size_t i = 0;
    for (;;) {
        std::string value;
        size_t j = i;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
            j++;
        if (j < line.size() && line[j] == '"') {
            // Quoted: up to the closing quote, then only spaces before the comma.
            j++;
            for (;;) {
                if (j >= line.size())
                    return false;
                if (line[j] == '"') {
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        value += '"';
                        j += 2;
                        continue;
                    }
                    j++;
                    break;
                }
                value += line[j++];
            }
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
                j++;
            if (j < line.size() && line[j] != ',')
                return false;
            i = j;
        } else {
            const size_t comma = line.find(',', i);
            const size_t end = comma == std::string::npos ? line.size() : comma;
            value = line.substr(i, end - i);
            i = end;
        }
        fields.push_back(value);
        if (i >= line.size())
            return true;
        i++;  // the comma
    }
}
