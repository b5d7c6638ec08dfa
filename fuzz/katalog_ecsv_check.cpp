// The converter's ECSV header reader (src/katalog/formats/ecsv_header.cpp): any
// lines are read without going wrong; a header it takes names every column,
// and written out again it reads back the same.
#include <string>
#include <vector>

#include "checks.h"
#include "katalog/formats/ecsv_header.h"

using namespace katalog;

namespace fuzz {

namespace {

bool same(const EcsvHeader& a, const EcsvHeader& b)
{
    if (a.version != b.version || a.delimiter != b.delimiter || a.columns.size() != b.columns.size())
        return false;
    for (size_t c = 0; c < a.columns.size(); c++)
        if (a.columns[c].name != b.columns[c].name || a.columns[c].unit != b.columns[c].unit)
            return false;
    return true;
}

}  // namespace

std::string check_katalog_ecsv(const uint8_t* data, size_t size)
{
    // The bytes as lines; the start of an ECSV header first, so that the
    // fuzzer spends its time behind it.
    std::vector<std::string> lines = {"# %ECSV 1.0", "# ---"};
    std::string line;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    lines.push_back(line);
    if (size > 0 && data[0] == '!')  // or the bytes alone, from their first line
        lines.erase(lines.begin(), lines.begin() + 2);
    EcsvHeader header;
    std::string error;
    size_t at = 0;
    if (!read_ecsv_header(lines, header, error, at)) {
        if (at >= lines.size() && !lines.empty())
            return "an error placed past the last line: " + error;
        if (error.empty())
            return "a refusal without a reason";
        return "";
    }
    if (header.columns.empty())
        return "a header without columns taken";
    for (const EcsvColumn& c : header.columns)
        if (c.name.empty())
            return "a column without a name taken";
    EcsvHeader again;
    if (!read_ecsv_header(ecsv_header_lines(header), again, error, at))
        return "the header written out does not read back: " + error;
    if (!same(header, again))
        return "the header written out reads back otherwise";
    return "";
}

}  // namespace fuzz
