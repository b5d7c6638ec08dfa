/*
 * Supplies the text files that the loader's checks and benchmarks read. The generated catalogues
 * are built as one string in memory, written out by temporary_file, and described by a Catalogue
 * holding path and record count. The shared ones are function-local statics, so each is made on
 * first use and its file then serves the whole process. Fixed seeds make a given build produce the
 * same bytes on every run.
 */
#include "catalogues.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// Temporary files, removed at exit.
struct Files {
    std::vector<std::string> paths;
    ~Files()
    {
        for (const std::string& p : paths)
            unlink(p.c_str());
    }
};

std::string temporary_file(const std::string& bytes)
{
    // Constructed on the first call and destroyed at normal process exit, which is when the files
    // go; a path must not be used after that.
    static Files files;
    char path[] = "/tmp/talvex-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file");
    // mkstemp has already put the final name into path and created the file, so the stream below
    // reopens it by name.
    close(fd);
    // Recorded before writing, so a file whose write fails is still removed at exit.
    files.paths.push_back(path);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error(std::string("cannot write ") + path);
    return path;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const Catalogue& bundled()
{
    static const Catalogue c{"bundled", TALVEX_BUNDLED_CATALOGUE, 16001};
    return c;
}

const Catalogue& random_records()
{
    static const Catalogue c = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-900, 900);
        std::uniform_int_distribution<int> magnitude(-150, 1200);
        std::string text = "#Benchmark catalogue\r\n# x y z [pc], h = V magnitude x 100\r\n";
        char line[96];
        // The largest count that the loader's int16_t result can hold.
        constexpr int records = 32767;
        for (int i = 0; i < records; i++) {
            // (The same file as the benchmark has always read, though the
            // order in which the arguments are evaluated is the compiler's.)
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f %d\r\n", coordinate(random), coordinate(random),
                          coordinate(random), magnitude(random));
            text += line;
        }
        return Catalogue{"random", temporary_file(text), records};
    }();
    return c;
}

const Catalogue& mixed_forms()
{
    static const Catalogue c = [] {
        std::mt19937 random(23);
        // Every call draws from the shared generator, so adding, removing or reordering one
        // changes all the text after it.
        auto chance = [&](int percent) { return int(random() % 100) < percent; };
        auto digits = [&](int n) {
            std::string d;
            for (int i = 0; i < n; i++)
                d += char('0' + random() % 10);
            return d;
        };
        const char* const line_ends[] = {"\r\n", "\n", "\r"};
        const char* const gaps[] = {" ", " ", " ", "  ", "\t", " \t ", "\r\n", "\n"};
        auto number = [&](bool integer) {
            std::string n;
            if (chance(40))
                n += chance(50) ? '-' : '+';
            if (chance(3))
                return n + digits(int(random() % 40));  // perhaps no digit: text that is no number
            n += digits(int(random() % (chance(10) ? 12 : 5)));
            if (!integer || chance(5)) {
                n += chance(5) ? "" : ".";
                n += digits(int(random() % (chance(10) ? 12 : 5)));
            }
            if (chance(8)) {
                n += chance(50) ? "e" : "E";
                n += chance(30) ? "-" : chance(20) ? "+" : "";
                n += std::to_string(random() % 60);
            }
            // Exponent digits count here too: "-." usually becomes "-.7", but ".e12" stays as it
            // is, with no digit before the exponent.
            if (n.find_first_of("0123456789") == std::string::npos && chance(90))
                n += "7";
            return n;
        };
        std::string text = "#Mixed forms\n";
        while (text.size() < 400000) {
            const char* end = line_ends[random() % 3];
            if (chance(3)) {
                text += "# comment " + digits(int(random() % 8)) + end;
            } else if (chance(2)) {
                text += std::string(chance(50) ? "abc " : "x1 ") + digits(3) + end;
            } else {
                // Eight numbers put two records on one line. Every fourth number is the integer
                // field, and since two of the eight gaps are line ends, a record may also spread
                // over lines.
                const int numbers = chance(10) ? 8 : 4;
                for (int i = 0; i < numbers; i++) {
                    text += number(i % 4 == 3);
                    if (i + 1 < numbers)
                        text += gaps[random() % 8];
                }
                if (chance(3))
                    text += " # behind the record";
                text += end;
            }
        }
        // The record count is whatever the old loader counted: it is
        // compared, not known in advance.
        return Catalogue{"mixed", temporary_file(text), -1};
    }();
    return c;
}

Catalogue with_line_ends(const Catalogue& from, const char* name, const char* line_end)
{
    const std::string bytes = read_all(from.path);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // Skips the LF of a CR LF pair so that it yields one line end; CR CR LF yields two.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                i++;
            out += line_end;
        } else {
            out += bytes[i];
        }
    }
    // The count is carried over, including the -1 of a catalogue whose count is not known. Each
    // call writes a new file, and name is kept as a pointer, so it must outlive the result.
    return Catalogue{name, temporary_file(out), from.records};
}

}  // namespace bench
