// The SGR mouse report parser under any bytes.
//
// Every Esc starts a new sequence in the decoder, whatever came before, so
// the reports in a stream of bytes are exactly the places where an Esc is
// followed by "[<", three numbers of digits separated by ';', and 'M' or 'm'
// (the whole sequence at most pc::escape_cut_off bytes before its final
// byte: longer ones are no report). A plain reading of the bytes finds them; the
// decoder must deliver the same reports with the same values, numbers beyond
// 99999 read as 99999, and no key codes for them.
#include <vector>

#include "checks.h"
#include "pc/terminal/input/terminal_keys.h"

namespace fuzz {

namespace {

constexpr int largest = 99999;
constexpr size_t longest = pc::escape_cut_off;  // bytes of a sequence before its final byte

struct Report {
    int button, column, row;
    bool release;
    bool operator==(const Report&) const = default;
};

void keep(void* context, const pc::TerminalMouse& m)
{
    static_cast<std::vector<Report>*>(context)->push_back({m.button, m.column, m.row, m.release});
}

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The report starting at the Esc at data[at], if there is one.
bool report_at(const uint8_t* data, size_t size, size_t at, Report& r)
{
    size_t i = at + 1;
    if (i + 1 >= size || data[i] != '[' || data[i + 1] != '<')
        return false;
    i += 2;
    int v[3];
    for (int n = 0; n < 3; n++) {
        if (i >= size || !digit(data[i]))
            return false;
        long value = 0;
        while (i < size && digit(data[i])) {
            value = value * 10 + (data[i] - '0');
            if (value > largest)
                value = largest;
            i++;
        }
        v[n] = int(value);
        if (n < 2) {
            if (i >= size || data[i] != ';')
                return false;
            i++;
        }
    }
    if (i >= size || (data[i] != 'M' && data[i] != 'm') || i - at > longest)
        return false;
    r = {v[0], v[1], v[2], data[i] == 'm'};
    return true;
}

std::string show(const Report& r)
{
    return std::to_string(r.button) + ";" + std::to_string(r.column) + ";" + std::to_string(r.row) +
           (r.release ? "m" : "M");
}

}  // namespace

std::string check_mouse(const uint8_t* data, size_t size)
{
    std::vector<Report> want;
    for (size_t at = 0; at < size; at++) {
        Report r;
        if (data[at] == 27 && report_at(data, size, at, r))
            want.push_back(r);
    }

    std::vector<Report> got;
    pc::TerminalKeys decoder;
    decoder.on_mouse(keep, &got);
    pc::KeyQueue queue;
    for (size_t i = 0; i < size; i++) {
        decoder.feed(data[i], queue);
        while (!queue.empty())
            queue.pop();
    }
    decoder.flush(queue);

    for (size_t n = 0; n < want.size() || n < got.size(); n++) {
        if (n >= got.size())
            return "report " + show(want[n]) + " was not delivered";
        if (n >= want.size())
            return "report " + show(got[n]) + " was delivered from no well-formed report";
        if (!(got[n] == want[n]))
            return "report " + show(want[n]) + " was delivered as " + show(got[n]);
    }

    // The reports alone give no key codes.
    pc::TerminalKeys alone;
    pc::KeyQueue codes;
    for (const Report& r : want) {
        const std::string bytes = "\x1b[<" + show(r);
        for (unsigned char b : bytes)
            alone.feed(b, codes);
    }
    if (!codes.empty())
        return "mouse reports gave key codes";
    return "";
}

}  // namespace fuzz
