// The catalogue loader under any bytes.
//
// One input is loaded three times: into a table of the chosen size and step
// with guard entries on both sides; into a reference table taking every
// record, to check which records the sampling kept; and once more behind
// CR LF line ends that push the catalogue across the input buffer's refill,
// which must change nothing but the line numbers the loader reports; and
// with its line ends rewritten as the other editors write them (LF alone, CR
// alone), which must change nothing at all; and read number by number where
// the input reads whole records at once, which must change nothing either.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "double/pc_double.h"
#include "io/file_reader.h"
#include "program/viewer.h"

namespace fuzz {

namespace {

constexpr int most_records = 32767;
constexpr int guard = 64;  // entries watched on each side of the table
// The input's refill size (the fuzz build makes it small).
#ifdef TALVEX_INPUT_BUFFER
constexpr int buffer_size = TALVEX_INPUT_BUFFER;
#else
constexpr int buffer_size = 1 << 16;
#endif
constexpr bool small_buffer = buffer_size < 4096;

const int16_t sizes[16] = {1, 2, 3, 4, 5, 8, 9, 16, 100, 2000, 2001, 32767, 0, -1, -2000, -32768};
const int16_t steps[16] = {8, 0, 1, 2, 3, 4, 5, 7, 16, 100, 2000, 32767, -1, -8, -32768, 1};

constexpr unsigned char canary = 0xA5;

struct Arena {
    bod entries[guard + most_records + guard];
};
Arena guarded;
Arena reference;
Arena moved_reference;
Arena other_form;
Arena by_number;

struct Result {
    int16_t k = 0;
    std::string console;
};

// The catalogue lives in a memory file, reached through its /proc name.
struct MemoryFile {
    int fd = -1;
    std::string name;
    MemoryFile()
    {
        fd = memfd_create("talvex.dat", 0);
        if (fd >= 0)
            name = "/proc/self/fd/" + std::to_string(fd);
    }
};

MemoryFile& catalogue()
{
    static MemoryFile f;
    return f;
}

// n CR LF pairs.
std::string_view line_ends_before(size_t n)
{
    static const std::string pairs = [] {
        std::string s;
        for (int i = 0; i < std::max(buffer_size / 2, 64); i++)
            s += "\r\n";
        return s;
    }();
    return std::string_view(pairs).substr(0, 2 * n);
}

bool write_catalogue(std::string_view prefix, const uint8_t* data, size_t size, int repeat)
{
    const int fd = catalogue().fd;
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return false;
    off_t at = 0;
    auto put = [&](const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n > 0) {
            const ssize_t w = pwrite(fd, c, n, at);
            if (w <= 0)
                return false;
            c += w;
            n -= size_t(w);
            at += w;
        }
        return true;
    };
    if (!put(prefix.data(), prefix.size()))
        return false;
    for (int r = 0; r < repeat; r++)
        if (!put(data, size))
            return false;
    return true;
}

Result load(bod* co, int16_t pocet, int16_t krok)
{
    pc_double::state().console.clear();
    Result r;
    r.k = nacti(co, (const unsigned char*)catalogue().name.c_str(), pocet, krok);
    r.console = pc_double::state().console;
    return r;
}

bool untouched(const bod* from, long count)
{
    static const Arena canaries = [] {
        Arena a;
        std::memset(&a, canary, sizeof a);
        return a;
    }();
    return std::memcmp(from, canaries.entries, size_t(count) * sizeof(bod)) == 0;
}

bool same(const bod& a, const bod& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sampling points among the first k records.
long sampling_points(long k, int krok)
{
    if (k <= 0)
        return 0;
    return krok >= 1 ? (k - 1) / krok : k;
}

// The skipped-lines note: its count and first line, or -1 when absent.
void skipped_note(const std::string& console, long& count, long& first)
{
    count = first = -1;
    const size_t at = console.rfind("\nChybnych radku vynechano: ");
    if (at != std::string::npos)
        std::sscanf(console.c_str() + at, "\nChybnych radku vynechano: %ld (prvni z nich je radek %ld)",
                    &count, &first);
}

std::string without_note(const std::string& console)
{
    return console.substr(0, console.rfind("\nChybnych radku vynechano: "));
}

long line_ends(const uint8_t* data, size_t size, int repeat)
{
    long n = 0;
    for (int r = 0; r < repeat; r++)
        for (size_t i = 0; i < size; i++) {
            const uint8_t before = i > 0 ? data[i - 1] : r > 0 && size > 0 ? data[size - 1] : 0;
            n += data[i] == '\r' || (data[i] == '\n' && before != '\r');
        }
    return n;
}

// The catalogue with every line end (CR LF, CR or LF) written as `end`.
std::string in_form(const uint8_t* data, size_t size, int repeat, char end)
{
    std::string all;
    for (int r = 0; r < repeat; r++)
        all.append(reinterpret_cast<const char*>(data), size);
    std::string out;
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')
            i++;
        out += all[i] == '\r' || all[i] == '\n' ? end : all[i];
    }
    return out;
}

}  // namespace

std::string check_loader(const uint8_t* data, size_t size)
{
    if (size < 3)
        return "";
    const int16_t pocet = sizes[data[0] % 16];
    const int16_t krok = steps[data[1] % 16];
    // Bytes 240..255 repeat the catalogue, so the record count can reach
    // the loader's 16-bit limit.
    const int repeat = data[1] >= 240 ? 8 * (data[1] - 239) : 1;
    // Where the refill falls when the catalogue is pushed back: this many
    // bytes into it (always even, so the prefix is whole CR LF pairs). With
    // the full buffer one input in 64 is loaded so (64 KiB more to read is
    // slow); with a small one every input, pushed back by up to 63 pairs.
    const bool across_refill = small_buffer || data[2] < 4;
    const size_t pairs = small_buffer ? data[2] % 64 : (buffer_size - 6 * size_t(data[2])) / 2;
    data += 3;
    size -= 3;
    if (catalogue().fd < 0)
        return "cannot make a memory file";

    const std::string opening = "Nacitam ze souboru: " + catalogue().name + "\n\n\n";

    // 1. The table under test, between canaries.
    const long watched = guard + std::max<long>(pocet, 0) + guard;
    std::memset(guarded.entries, canary, size_t(watched) * sizeof(bod));
    if (!write_catalogue({}, data, size, repeat))
        return "cannot write the catalogue";
    bod* const co = guarded.entries + guard;
    const Result tested = load(co, pocet, krok);

    if (tested.console.compare(0, opening.size(), opening) != 0)
        return "the loading message does not come first";
    if (tested.k < 0 || tested.k > most_records)
        return "result " + std::to_string(tested.k) + " outside 0..32767";
    if (!untouched(guarded.entries, guard))
        return "an entry before the table was written";
    if (pocet <= 0) {
        if (tested.k != 0)
            return "a table size of " + std::to_string(pocet) + " gave a result";
        if (tested.console != opening + "Spatne zadana velikost pole")
            return "a table size of " + std::to_string(pocet) + " printed: " + tested.console;
        if (!untouched(guarded.entries, watched))
            return "a table of no size was written";
        return "";
    }
    if (!untouched(co + pocet, guard))
        return "an entry after the table was written (size " + std::to_string(pocet) + ")";

    const long points = sampling_points(tested.k, krok);
    const long filled = std::min<long>(points, pocet);
    const bool full = points >= pocet;
    const long unfilled_from = full ? pocet : filled;
    if (!untouched(co + unfilled_from, pocet - unfilled_from))
        return "an entry past the sampled records was written";
    if (full && !same(co[pocet - 1], bod{0, 0, 0}))
        return "the last entry of a full table is not the origin";

    // 2. Every record, to see that the sampled ones are the right ones.
    const Result every = load(reference.entries, most_records, 0);
    if (every.k != tested.k)
        return "the record count depends on the table size or step: " + std::to_string(tested.k) +
               " and " + std::to_string(every.k);
    const long checked = full ? filled - 1 : filled;
    for (long n = 0; n < checked; n++) {
        // Entry n holds record (n + 1) * krok + 1, the reference's entry (n + 1) * krok.
        const long record = krok >= 1 ? (n + 1) * long(krok) : n;
        if (record == most_records - 1 && every.k == most_records)
            continue;  // the reference's own last entry was set to the origin
        if (!same(co[n], reference.entries[record]))
            return "entry " + std::to_string(n) + " is not record " + std::to_string(record + 1);
    }

    // 3. The same catalogue across the refill; only for one without a header,
    // which the CR LF lines would turn into comment lines.
    if (across_refill && size > 0 && data[0] != '#') {
        if (!write_catalogue(line_ends_before(pairs), data, size, repeat))
            return "cannot write the catalogue";
        const Result moved = load(moved_reference.entries, most_records, 0);
        if (moved.k != every.k)
            return "the refill changed the record count";
        // The numbers read the same wherever the buffer's end falls.
        for (long n = 0; n < every.k; n++)
            if (!same(moved_reference.entries[n], reference.entries[n]))
                return "the refill changed record " + std::to_string(n + 1);
        long count, first, moved_count, moved_first;
        skipped_note(every.console, count, first);
        skipped_note(moved.console, moved_count, moved_first);
        if (count != moved_count)
            return "the refill changed the number of lines skipped";
        const long lines = line_ends(data, size, repeat) + 1;
        if (count > 0 && (first < 1 || first > lines))
            return "the first line skipped, " + std::to_string(first) + ", is not one of the " +
                   std::to_string(lines) + " lines";
        if (count > 0 && moved_first != first + long(pairs))
            return "line " + std::to_string(first) + " became line " + std::to_string(moved_first) +
                   " behind " + std::to_string(pairs) + " more lines";
        if (without_note(moved.console) != without_note(every.console))
            return "the refill changed what the loader printed";
    }

    // 4. The same lines with LF or CR line ends: the same records, the same
    // console, line numbers included (each line end counts one line).
    if (std::memchr(data, '\r', size) || std::memchr(data, '\n', size)) {
        for (const char end : {'\n', '\r'}) {
            const std::string form = in_form(data, size, repeat, end);
            const char* name = end == '\n' ? "LF" : "CR";
            if (!write_catalogue(form, nullptr, 0, 0))
                return "cannot write the catalogue";
            const Result other = load(other_form.entries, most_records, 0);
            if (other.k != every.k)
                return std::string("with ") + name + " line ends the record count is " + std::to_string(other.k) +
                       ", not " + std::to_string(every.k);
            for (long n = 0; n < std::min<long>(every.k, most_records); n++)
                if (!same(other_form.entries[n], reference.entries[n]))
                    return std::string("with ") + name + " line ends record " + std::to_string(n + 1) + " differs";
            if (other.console != every.console)
                return std::string("with ") + name + " line ends the loader printed: " + other.console;
        }
    }

    // 5. Number by number: the same result, table and console as with whole
    // records read at once (where this processor does).
    if (pc::FileReader::reading_records()) {
        if (!write_catalogue({}, data, size, repeat))
            return "cannot write the catalogue";
        const Result with_records = load(reference.entries, most_records, 0);
        pc::FileReader::read_records(false);
        const Result numbers = load(by_number.entries, most_records, 0);
        pc::FileReader::read_records(true);
        if (numbers.k != with_records.k)
            return "number by number the record count is " + std::to_string(numbers.k) + ", not " +
                   std::to_string(with_records.k);
        for (long n = 0; n < numbers.k; n++)
            if (!same(by_number.entries[n], reference.entries[n]))
                return "number by number record " + std::to_string(n + 1) + " differs";
        if (numbers.console != with_records.console)
            return "number by number the loader printed: " + numbers.console;
    }
    return "";
}

}  // namespace fuzz
