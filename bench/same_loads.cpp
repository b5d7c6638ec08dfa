/*
 * Runs the reference loader and the current one over the same catalogues and compares what each
 * leaves behind: return value, raw table bytes and console text. Each run goes through one helper
 * that resets the simulated PC first, so no output carries over. The current loader's reading mode
 * is shared static state, switched for each run and put back afterwards.
 */
#include "same_loads.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalogues.h"
#include "double/pc_double.h"
#include "io/file_reader.h"
#include "reference/old_loader.h"
#include "program/viewer.h"

namespace bench {

namespace {

using Loader = int16_t (*)(bod*, const unsigned char*, int16_t, int16_t);

struct Load {
    int16_t result;
    std::vector<bod> table;
    std::string console;
};

// A table of 32767 entries, all of one odd bit pattern first, so that the
// entries a loader leaves alone compare too.
Load load(Loader loader, const Catalogue& c, int16_t pocet, int16_t krok)
{
    Load l;
    l.table.resize(32767);
    // The whole table is filled and later compared, whatever pocet is, so a write past pocet
    // entries shows up as well.
    std::memset(l.table.data(), 0xA5, l.table.size() * sizeof(bod));
    pc_double::reset();
    l.result = loader(l.table.data(), (const unsigned char*)c.path.c_str(), pocet, krok);
    l.console = pc_double::state().console;
    return l;
}

}  // namespace

bool same_loads(std::ostream& out)
{
    const Catalogue* firsts[] = {&bundled(), &random_records(), &mixed_forms()};
    std::vector<Catalogue> all;
    for (const Catalogue* c : firsts) {
        all.push_back(*c);
        all.push_back(with_line_ends(*c, "LF", "\n"));
        all.push_back(with_line_ends(*c, "CR", "\r"));
    }
    // With step 8 the loader stores the 9th record first, then the 17th; with step 0 its test j >=
    // krok always holds, so each record is stored.
    const struct {
        int16_t pocet, krok;
    } tables[] = {{2000, 8}, {32767, 0}};

    // The loader reads whole records at once where the processor can; it
    // is compared both so and number by number.
    const bool records = pc::FileReader::reading_records();
    bool same = true;
    for (size_t i = 0; i < all.size(); i++) {
        const Catalogue& c = all[i];
        // Three forms per catalogue: i = 4 gives firsts[1] in its LF form.
        const std::string name = std::string(firsts[i / 3]->name) + (i % 3 == 0 ? "" : std::string(", ") + c.name);
        for (const auto& t : tables) {
            const Load before = load(old_loader::nacti, c, t.pocet, t.krok);
            for (const bool by_records : {true, false}) {
                if (by_records && !records)
                    continue;  // the processor reads number by number only
                pc::FileReader::read_records(by_records);
                const Load now = load(nacti, c, t.pocet, t.krok);
                const bool tables_same =
                    std::memcmp(before.table.data(), now.table.data(), before.table.size() * sizeof(bod)) == 0;
                // A negative c.records turns off the check against a known count.
                const bool ok = before.result == now.result && tables_same && before.console == now.console &&
                                (c.records < 0 || now.result == c.records);
                out << (ok ? "same   " : "DIFFER ") << name << ", " << t.pocet << " entries, step " << t.krok
                    << (by_records ? ", records at once" : ", number by number") << ": " << now.result
                    << " records (before " << before.result << ")" << (tables_same ? "" : ", tables differ")
                    << (before.console == now.console ? "" : ", consoles differ") << ", " << now.console.size()
                    << " console bytes\n";
                // A difference doesn't stop the loop, so the later combinations are still
                // reported.
                same = same && ok;
            }
            pc::FileReader::read_records(records);
        }
    }
    return same;
}

}  // namespace bench
