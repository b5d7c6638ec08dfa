// The terminal key decoder under any bytes.
//
// The same input is read three ways:
// - raw: every byte as it comes, with a flush (the lone-Esc timeout) after
//   every p-th byte, then an Esc pressed at once; every 0 must be followed by
//   a scan code, no byte may give more than one code, the Esc must come out
//   last as 27 whatever was half received before it, and afterwards the
//   decoder must be back at rest: plain keys typed next come out as they
//   are, a lone Esc as 27;
// - one byte per timeout: each byte below 0x80 alone, flushed, must come out
//   as the key it is, so a sequence cut anywhere loses nothing;
// - as keys: each byte picks a key from a table of what terminals send, and
//   the codes must be the keys' codes, in order.
#include <string>
#include <vector>

#include "checks.h"
#include "pc/terminal/input/terminal_keys.h"

namespace fuzz {

namespace {

struct Decoder {
    pc::TerminalKeys keys;
    pc::KeyQueue queue;
    std::vector<int> codes;
    int reports = 0;
    bool report_in_range = true;

    Decoder() { keys.on_mouse(count_report, this); }
    static void count_report(void* context, const pc::TerminalMouse& m)
    {
        Decoder* d = static_cast<Decoder*>(context);
        d->reports++;
        for (int v : {m.button, m.column, m.row})
            d->report_in_range &= v >= 0 && v <= 99999;
    }
    void drain()
    {
        while (!queue.empty())
            codes.push_back(queue.pop());
    }
    void feed(uint8_t b)
    {
        keys.feed(b, queue);
        drain();
    }
    void feed(const std::string& bytes)
    {
        for (unsigned char b : bytes)
            feed(b);
    }
    void flush()
    {
        keys.flush(queue);
        drain();
    }
    std::vector<int> take()
    {
        std::vector<int> c;
        c.swap(codes);
        return c;
    }
};

bool is_scan_code(int c)
{
    static const int known[] = {3,  15, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71,
                                72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
    for (int k : known)
        if (c == k)
            return true;
    return false;
}

std::string show(const std::vector<int>& codes)
{
    std::string s = "{";
    for (size_t i = 0; i < codes.size() && i < 40; i++)
        s += (i ? " " : "") + std::to_string(codes[i]);
    return s + (codes.size() > 40 ? " ...}" : "}");
}

// An extended key's 0 must be followed by its scan code.
std::string check_extended(const std::vector<int>& codes)
{
    for (size_t i = 0; i < codes.size(); i++) {
        if (codes[i] < 0 || codes[i] > 255)
            return "code " + std::to_string(codes[i]) + " outside 0..255";
        if (codes[i] == 0) {
            if (i + 1 == codes.size() || !is_scan_code(codes[i + 1]))
                return "a 0 not followed by a scan code in " + show(codes);
            i++;
        }
    }
    return "";
}

std::string read_raw(const uint8_t* data, size_t size)
{
    const size_t period = size > 0 ? data[0] % 8 : 0;  // 0: flush only at the end
    Decoder d;
    for (size_t i = 1; i < size; i++) {
        d.feed(data[i]);
        if (period && i % period == 0)
            d.flush();
    }
    d.feed(27);
    d.flush();
    if (d.keys.pending())
        return "the decoder is still pending after a flush";
    // One code a byte at most, two for the 0 of Ctrl+Space; the Esc last.
    const std::vector<int> codes = d.take();
    if (codes.empty() || codes.back() != 27)
        return "an Esc right after the input was lost: " + show(codes);
    size_t most = 1;
    for (size_t i = 1; i < size; i++)
        most += data[i] == 0 ? 2 : 1;
    if (codes.size() > most)
        return std::to_string(size) + " bytes gave " + std::to_string(codes.size()) + " codes";
    if (std::string e = check_extended(codes); !e.empty())
        return e;
    if (!d.report_in_range)
        return "a mouse report with a number outside 0..99999";

    const std::string typed = "iI k~[O;1Az";
    d.feed(typed);
    const std::vector<int> after = d.take();
    if (after != std::vector<int>(typed.begin(), typed.end()))
        return "keys typed after the input came out as " + show(after);
    d.feed(27);
    d.flush();
    if (const std::vector<int> esc = d.take(); esc != std::vector<int>{27})
        return "a lone Esc after the input came out as " + show(esc);
    return "";
}

// Each byte alone, then the timeout: nothing may be lost or changed.
std::string read_one_by_one(const uint8_t* data, size_t size)
{
    Decoder d;
    for (size_t i = 0; i < size; i++) {
        const uint8_t b = data[i];
        if (b >= 0x80)
            continue;  // part of a character, not a key of its own
        d.feed(b);
        d.flush();
        const std::vector<int> want = b == 0 ? std::vector<int>{0, 3}
                                      : b == 0x7F ? std::vector<int>{8}
                                                  : std::vector<int>{b};
        if (const std::vector<int> got = d.take(); got != want)
            return "byte " + std::to_string(b) + " alone came out as " + show(got);
    }
    return "";
}

struct Key {
    const char* bytes;
    std::vector<int> codes;
    bool flush_after;  // the timeout follows (a lone Esc)
    int reports;
};

const Key keys_sent[] = {
    {"a", {'a'}, false, 0},
    {"Z", {'Z'}, false, 0},
    {" ", {' '}, false, 0},
    {"[", {'['}, false, 0},
    {"O", {'O'}, false, 0},
    {"~", {'~'}, false, 0},
    {"\r", {13}, false, 0},
    {"\t", {9}, false, 0},
    {"\x7f", {8}, false, 0},
    {"\x03", {3}, false, 0},
    {"\x1b", {27}, true, 0},
    {"\x1bx", {27, 'x'}, false, 0},
    {"\x1b[A", {0, 72}, false, 0},
    {"\x1b[B", {0, 80}, false, 0},
    {"\x1b[C", {0, 77}, false, 0},
    {"\x1b[D", {0, 75}, false, 0},
    {"\x1bOA", {0, 72}, false, 0},
    {"\x1bOP", {0, 59}, false, 0},
    {"\x1b[1;5C", {0, 77}, false, 0},
    {"\x1b[H", {0, 71}, false, 0},
    {"\x1b[F", {0, 79}, false, 0},
    {"\x1b[1~", {0, 71}, false, 0},
    {"\x1b[3~", {0, 83}, false, 0},
    {"\x1b[5~", {0, 73}, false, 0},
    {"\x1b[6;2~", {0, 81}, false, 0},
    {"\x1b[15~", {0, 63}, false, 0},
    {"\x1b[24~", {0, 134}, false, 0},
    {"\x1b[5^", {0, 73}, false, 0},
    {"\x1b[[A", {0, 59}, false, 0},
    {"\x1b[Z", {0, 15}, false, 0},
    {"\x1b[<0;10;5M", {}, false, 1},
    {"\x1b[<35;200;60m", {}, false, 1},
    {"\x1b[?1;2c", {}, false, 0},
    {"\x1b[?1016;2$y", {}, false, 0},
    {"\x1b[6;17;8t", {}, false, 0},
    {"\x1b_Gi=31261;OK\x1b\\", {}, false, 0},
    {"\x1b_x", {27, '_', 'x'}, false, 0},
    {"\xc3\xa9", {0xE9}, false, 0},
    {"\xe2\x82\xac", {}, false, 0},
    {"\x1b[", {27, '['}, true, 0},
    {"\x1b[1;", {27, '[', '1', ';'}, true, 0},
};
constexpr size_t key_count = sizeof keys_sent / sizeof keys_sent[0];

std::string read_as_keys(const uint8_t* data, size_t size)
{
    Decoder d;
    std::vector<int> want;
    int reports = 0;
    std::string sent;
    for (size_t i = 0; i < size; i++) {
        const Key& k = keys_sent[data[i] % key_count];
        // A key the terminal sends whole: its bytes must not be cut by a
        // flush, so a lone Esc is only followed by the timeout.
        d.feed(k.bytes);
        if (k.flush_after)
            d.flush();
        want.insert(want.end(), k.codes.begin(), k.codes.end());
        reports += k.reports;
        sent += k.bytes;
    }
    d.flush();
    const std::vector<int> got = d.take();
    if (got != want)
        return "the keys came out as " + show(got) + ", not " + show(want);
    if (d.reports != reports)
        return std::to_string(d.reports) + " mouse reports, not " + std::to_string(reports);
    return "";
}

}  // namespace

std::string check_keys(const uint8_t* data, size_t size)
{
    if (std::string e = read_raw(data, size); !e.empty())
        return "raw: " + e;
    if (std::string e = read_one_by_one(data, size); !e.empty())
        return "one by one: " + e;
    if (std::string e = read_as_keys(data, size); !e.empty())
        return "as keys: " + e;
    return "";
}

}  // namespace fuzz
