// The ECSV header against hostile files: its size is bounded as it is read,
// and a {...} column left open is found in one pass over the lines after it.
#include <gtest/gtest.h>

#include <chrono>

#include "katalog/formats/ecsv_header.h"
#include "katalog_support.h"

using namespace katalog;

namespace {

constexpr const char* header_start =
    "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n# - {name: ra, unit: deg}\n"
    "# - {name: dec, unit: deg}\n"
    "# - {name: parallax, unit: mas}\n# - {name: phot_g_mean_mag, unit: mag}\n# meta:\n";
constexpr long header_start_lines = 9;
constexpr const char* table = "ra,dec,parallax,phot_g_mean_mag\n1,2,100,4\n";

struct LongHeader {
    const char* what;
    size_t lines;         // comment lines of meta after the start
    size_t line_bytes;    // each, with its "#   "
    bool packed;          // gzip
    long refused_at;      // the line told (counted from 1)
    const char* message;  // after "IN:LINE: "
};

// The limit in bytes: 8 MiB over lines of 65,000 bytes is passed at the
// 130th of them (the start's bytes come first); in lines, at the 100,001st
// line of the header.
long byte_limit_line(size_t line_bytes)
{
    size_t bytes = std::string(header_start).size() - header_start_lines;  // without line ends
    long line = header_start_lines;
    while (bytes <= ecsv_header_most_bytes) {
        bytes += line_bytes;
        line++;
    }
    return line;
}

const LongHeader long_headers[] = {
    // 1 GB of header from a 1 MB file took 1 GB of memory: 16,000 lines of
    // 65,000 bytes. 200 of them (13 MB) were taken whole.
    {"200 lines of 65,000 bytes, gzipped", 200, 65000, true, byte_limit_line(65000),
     "ECSV header: more than 8 MiB; not a star catalogue's header"},
    {"200 lines of 65,000 bytes", 200, 65000, false, byte_limit_line(65000),
     "ECSV header: more than 8 MiB; not a star catalogue's header"},
    {"120,000 short lines", 120000, 5, false, 100001,
     "ECSV header: more than 100000 lines; not a star catalogue's header"},
};

void PrintTo(const LongHeader& c, std::ostream* os) { *os << c.what; }

class EcsvHeaderSize : public testing::TestWithParam<LongHeader> {};

TEST_P(EcsvHeaderSize, IsRefusedWhereItPassesTheLimit)
{
    const LongHeader& c = GetParam();
    std::string text = header_start;
    const std::string line = "#   " + std::string(c.line_bytes - 4, 'm') + "\n";
    for (size_t i = 0; i < c.lines; i++)
        text += line;
    text += table;
    Scratch scratch;
    const std::string name = c.packed ? "in.ecsv.gz" : "in.ecsv";
    scratch.write(name, c.packed ? gzip(text) : text);
    const ConverterRun run = run_converter({"-i", scratch.file(name), "-o", scratch.file("a")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talvex-katalog: " + scratch.file(name) + ":" + std::to_string(c.refused_at) +
                           ": " + c.message + "\n");
    EXPECT_EQ(scratch.files(), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Limits, EcsvHeaderSize, testing::ValuesIn(long_headers));

TEST(EcsvHeaderSize, AHeaderJustWithinTheLimitsIsRead)
{
    // 100,000 lines, 8 MiB less a little: read, and the table after it.
    std::string text = header_start;
    const size_t lines = ecsv_header_most_lines - size_t(header_start_lines);
    const size_t line_bytes = (ecsv_header_most_bytes - 1000) / lines;
    const std::string line = "#   " + std::string(line_bytes - 4, 'm') + "\n";
    for (size_t i = 0; i < lines; i++)
        text += line;
    Scratch scratch;
    scratch.write("in.ecsv", text + table);
    const ConverterRun run =
        run_converter({"-i", scratch.file("in.ecsv"), "-o", scratch.file("a"), "-P", "sun"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 1 stars"), std::string::npos) << run.out;
}

// "# - {name: ra, unit: deg" and then lines of 1000 bytes: each line joined
// made the whole of the mapping be walked again, and 16,000 lines took 96 s.
std::vector<std::string> unclosed_column(size_t lines)
{
    std::vector<std::string> header = {"# %ECSV 1.0", "# ---", "# datatype:",
                                       "# - {name: ra, unit: deg"};
    for (size_t i = 0; i < lines; i++)
        header.push_back("# " + std::string(998, i % 2 ? 'a' : '['));
    return header;
}

TEST(EcsvUnclosedColumn, IsRefusedInOnePass)
{
    // One pass over 16 MB takes well under a second even under the
    // sanitizers; walking it again for every line took minutes.
    const auto start = std::chrono::steady_clock::now();
    EcsvHeader header;
    std::string error;
    size_t at = 0;
    EXPECT_FALSE(read_ecsv_header(unclosed_column(16000), header, error, at));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error, "ECSV header: a {...} column that is not closed properly");
    EXPECT_EQ(at, 3u);
    EXPECT_LT(seconds, 5.0) << "a {...} column left open is walked more than once";
}

TEST(EcsvUnclosedColumn, TheConverterSaysWhere)
{
    for (const size_t lines : {size_t(1000), size_t(8000)}) {
        std::string text;
        for (const std::string& line : unclosed_column(lines))
            text += line + "\n";
        Scratch scratch;
        scratch.write("in.ecsv", text + "# - {name: dec}\nra,dec\n1,2\n");
        const ConverterRun run = run_converter({"-i", scratch.file("in.ecsv"), "-o", scratch.file("a")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "talvex-katalog: " + scratch.file("in.ecsv") +
                               ":4: ECSV header: a {...} column that is not closed properly\n")
            << lines;
    }
}

}  // namespace
