// The inputs the converter reads besides plain single files: gzip streams,
// Gaia's CSV and ECSV, and many files (or pieces of one) in one selection.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "katalog/input/input_file.h"
#include "katalog_support.h"

using namespace katalog;

namespace {

// A HYG-style CSV of n stars, row i at ra (i * 7) % 24 h, dec (i * 13) % 180
// - 90, dist 1 + i % 97 pc, mag (i * 37) % 1500 / 100.
std::string many_stars(int n, int first = 1, bool header = true)
{
    std::string text = header ? "ra,dec,dist,mag\n" : "";
    char row[96];
    for (int i = first; i < first + n; i++) {
        std::snprintf(row, sizeof row, "%d.%03d,%d.5,%d.25,%.2f\n", (i * 7) % 24, i % 1000,
                      (i * 13) % 179 - 89, 1 + i % 97, ((i * 37) % 1500) / 100.0);
        text += row;
    }
    return text;
}

std::vector<std::string> lines_of(InputLines& input)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (input.next(line))
        lines.emplace_back(line);
    return lines;
}

TEST(GzipInput, ReadsTheSameLinesAsThePlainFile)
{
    // Told by the magic bytes, not the name; one member or several; the
    // inflating on the reader's thread or on one of its own.
    Scratch scratch;
    const std::string text = many_stars(30000);  // 1 MB: several blocks
    scratch.write("plain.csv", text);
    scratch.write("one.dat", gzip(text));
    scratch.write("three.csv", gzip(text, 3));
    InputLines plain;
    std::string error;
    ASSERT_TRUE(plain.open(scratch.file("plain.csv"), error)) << error;
    const std::vector<std::string> expected = lines_of(plain);
    ASSERT_EQ(expected.size(), 30001u);
    for (const char* name : {"one.dat", "three.csv"})
        for (const bool threaded : {false, true}) {
            InputLines input;
            ASSERT_TRUE(input.open(scratch.file(name), error, nullptr, threaded)) << error;
            EXPECT_EQ(lines_of(input), expected) << name << (threaded ? " threaded" : "");
            EXPECT_FALSE(input.failed()) << input.error();
        }
}

TEST(GzipInput, ConvertsToTheSameCatalogue)
{
    Scratch scratch;
    const std::string text = many_stars(5000);
    scratch.write("stars.csv", text);
    scratch.write("stars.csv.gz", gzip(text, 2));
    const ConverterRun plain = run_converter({"-i", scratch.file("stars.csv"), "-o", scratch.file("a")});
    const ConverterRun packed =
        run_converter({"-i", scratch.file("stars.csv.gz"), "-o", scratch.file("b")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(packed.status, 0) << packed.err;
    // The same bytes but for the title's file name.
    EXPECT_EQ(records_of(read_bytes(scratch.file("b"))), records_of(read_bytes(scratch.file("a"))));
}

TEST(GzipInput, ZerosAfterTheLastMemberArePassedOver)
{
    // As tape blocks and some archivers pad a file, and as gzip and zcat
    // accept it: a few bytes, and more than a block of them.
    Scratch scratch;
    const std::string text = many_stars(3000);
    scratch.write("stars.csv", text);
    const ConverterRun plain = run_converter({"-i", scratch.file("stars.csv"), "-o", scratch.file("a")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const size_t zeros : {size_t(1), size_t(512), size_t(300000)}) {
        scratch.write("padded.csv.gz", gzip(text, 2) + std::string(zeros, '\0'));
        const ConverterRun padded =
            run_converter({"-i", scratch.file("padded.csv.gz"), "-o", scratch.file("b")});
        ASSERT_EQ(padded.status, 0) << zeros << ": " << padded.err;
        EXPECT_EQ(records_of(read_bytes(scratch.file("b"))), records_of(read_bytes(scratch.file("a"))))
            << zeros;
    }
}

struct BrokenGzip {
    const char* what;
    // From the whole gzip file: the bytes given to the converter, and the
    // message (IN for the file, SIZE for its size less the given offset).
    std::string (*make)(const std::string& whole);
    const char* message;
    size_t at_end_less;  // the byte offset named: the broken file's size less this
};

const BrokenGzip broken_cases[] = {
    {"cut in half", [](const std::string& g) { return g.substr(0, g.size() / 2); },
     "gzip data cut short at byte SIZE (the file ends inside a compressed stream)", 0},
    {"cut before its trailer", [](const std::string& g) { return g.substr(0, g.size() - 3); },
     "gzip data cut short at byte SIZE (the file ends inside a compressed stream)", 0},
    // The CRC of the text (the trailer's first four bytes) is wrong: found
    // once the CRC is read, four bytes before the end.
    {"wrong CRC",
     [](const std::string& g) {
         std::string b = g;
         b[b.size() - 8] = char(b[b.size() - 8] ^ 0x55);
         return b;
     },
     "damaged gzip data at byte SIZE (incorrect data check)", 4},
    // Text that is no gzip member after the first.
    {"garbage after a member", [](const std::string& g) { return g + "garbage!"; },
     "damaged gzip data at byte SIZE (incorrect header check)", 6},
    // Zeros pad a file to its end, else they are damage too.
    {"garbage after zero padding",
     [](const std::string& g) { return g + std::string(70000, '\0') + "x"; },
     "damaged gzip data at byte SIZE (not zero after the zeros that follow the last member)", 1},
};

void PrintTo(const BrokenGzip& c, std::ostream* os) { *os << c.what; }

class GzipDamage : public testing::TestWithParam<BrokenGzip> {};

TEST_P(GzipDamage, NamesTheFileAndByteAndWritesNothing)
{
    const BrokenGzip& c = GetParam();
    Scratch scratch;
    const std::string broken = c.make(gzip(many_stars(20000)));
    scratch.write("in.csv.gz", broken);
    const std::string old_output = "#an older catalogue\r\n1 2 3 4\r\n";
    scratch.write("out.dat", old_output);
    const ConverterRun run =
        run_converter({"-i", scratch.file("in.csv.gz"), "-o", scratch.file("out.dat")});
    EXPECT_EQ(run.status, 1);
    std::string message = c.message;
    message.replace(message.find("SIZE"), 4, std::to_string(broken.size() - c.at_end_less));
    EXPECT_EQ(run.err, "talvex-katalog: " + scratch.file("in.csv.gz") + ": " + message + "\n");
    EXPECT_EQ(read_bytes(scratch.file("out.dat")), old_output);
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"in.csv.gz", "out.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Broken, GzipDamage, testing::ValuesIn(broken_cases));

// Gaia's layout, by hand: ra and dec in degrees, the distance 1000 /
// parallax pc, G magnitudes, and the quality cut at parallax_over_error 5.
//   1: ra 90, dec 0, parallax 100 mas: 10 pc toward RA 6h: (0, 10, 0)
//   2: ra 0, dec 90, parallax 250 mas: 4 pc toward the pole: (0, 0, 4)
//   3: parallax -1.5: not above 0, skipped
//   4: parallax_over_error 3.2: below 5, skipped
//   5: parallax null: unknown distance
//   6: phot_g_mean_mag empty: skipped as without a magnitude
//   7: ra 180, dec -30, parallax 20 mas: 50 pc: x = 50 cos(-30) cos(180) =
//      -43.301, y = 0, z = 50 sin(-30) = -25
//   8: parallax_over_error empty: skipped with the quality cut
constexpr const char* gaia_rows =
    "4295806720,90.0,0.0,100.0,250.5,5.25,1.1\n"
    "4295806721,0.0,90.0,250.0,99.0,7.5,0.3\n"
    "4295806722,10.0,10.0,-1.5,-3.0,9.0,0.2\n"
    "4295806723,20.0,20.0,50.0,3.2,9.5,0.2\n"
    "4295806724,30.0,30.0,null,null,12.0,null\n"
    "4295806725,40.0,40.0,30.0,60.0,,\n"
    "4295806726,180.0,-30.0,20.0,40.0,11.125,1.9\n"
    "4295806727,50.0,50.0,25.0,,10.0,0.5\n";
constexpr const char* gaia_header =
    "source_id,ra,dec,parallax,parallax_over_error,phot_g_mean_mag,bp_rp\n";
// Nearest first: rows 2, 1, 7.
constexpr const char* gaia_records = "0.000 0.000 4.000 750\r\n"
                                     "0.000 10.000 0.000 525\r\n"
                                     "-43.301 0.000 -25.000 1113\r\n";

// The ECSV header the Gaia archive writes, in both YAML forms and a
// description that wraps over two lines.
constexpr const char* ecsv_header =
    "# %ECSV 1.0\n"
    "# ---\n"
    "# delimiter: ','\n"
    "# datatype:\n"
    "# - {name: source_id, datatype: int64, description: Unique source identifier (unique within\n"
    "#     a particular Data Release)}\n"
    "# - {name: ra, unit: deg, datatype: float64}\n"
    "# - name: dec\n"
    "#   unit: deg\n"
    "#   datatype: float64\n"
    "#   meta:\n"
    "#     ucd: pos.eq.dec;meta.main\n"
    "# - {name: parallax, unit: mas, datatype: float64}\n"
    "# -\n"
    "#   name: parallax_over_error\n"
    "#   datatype: float32\n"
    "# - {name: phot_g_mean_mag, unit: mag, datatype: float32}\n"
    "# - {name: bp_rp, unit: mag, datatype: float32}\n"
    "# meta: !!omap\n"
    "# - {name: gaiadr3.gaia_source}\n"
    "# schema: astropy-2.0\n";

struct GaiaCase {
    const char* what;
    std::string text;
    const char* format;
};

class GaiaInput : public testing::TestWithParam<GaiaCase> {};

TEST_P(GaiaInput, HandCheckedDistancesAndTheQualityCut)
{
    const GaiaCase& c = GetParam();
    Scratch scratch;
    scratch.write("gaia.csv", c.text);
    const ConverterRun run = run_converter(
        {"-i", scratch.file("gaia.csv"), "-o", scratch.file("a"), "-P", "sun", "-r", "nearest", "-R", "off"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "talvex-katalog: wrote 3 stars to " + scratch.file("a") + " (read 8 stars as " +
                           c.format +
                           ", 1 of unknown distance, 3 with a parallax not above 0 or "
                           "parallax_over_error below 5, 1 without phot_g_mean_mag)\n");
    const std::string text = read_bytes(scratch.file("a"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              std::string("#Talvex: the 3 nearest stars, from gaia.csv (") + c.format + ")\r\n");
    EXPECT_NE(text.find("h = Gaia G magnitude x 100\r\n"), std::string::npos) << text;
    EXPECT_EQ(records_of(text), gaia_records);
}

const GaiaCase gaia_cases[] = {
    {"CSV", std::string(gaia_header) + gaia_rows, "Gaia CSV"},
    {"ECSV", std::string(ecsv_header) + gaia_header + gaia_rows, "Gaia ECSV"},
};

void PrintTo(const GaiaCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(Layouts, GaiaInput, testing::ValuesIn(gaia_cases));

TEST(GaiaInput, AstropysEcsvWithItsDefaultsIsRead)
{
    // astropy_gaia.ecsv: the Gaia rows above and a ninth of parallax NaN,
    // written by Astropy 5.2 (Debian 12) with Table.write(..., format=
    // 'ascii.ecsv'): space-separated, masked values as "", NaN as nan, a
    // quoted designation column and no delimiter named in the header.
    Scratch scratch;
    const ConverterRun run = run_converter({"-i", fixture("astropy_gaia.ecsv"), "-o",
                                            scratch.file("a"), "-P", "sun", "-r", "nearest", "-R",
                                            "off"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "talvex-katalog: wrote 3 stars to " + scratch.file("a") +
                           " (read 9 stars as Gaia ECSV, 2 of unknown distance, 3 with a parallax "
                           "not above 0 or parallax_over_error below 5, 1 without "
                           "phot_g_mean_mag)\n");
    EXPECT_EQ(records_of(read_bytes(scratch.file("a"))), gaia_records);
}

TEST(GaiaInput, NotFiniteParallaxesAreUnknownDistances)
{
    // As an empty parallax is; in any case, and in HYG's dist too.
    Scratch scratch;
    scratch.write("gaia.csv", std::string(gaia_header) + gaia_rows +
                                  "1,1,1,nan,1,1,1\n2,2,2,NaN,1,1,1\n3,3,3,inf,1,1,1\n"
                                  "4,4,4,-Infinity,1,1,1\n5,5,5, +INF ,1,1,1\n6,6,6,-nan,1,1,1\n");
    scratch.write("hyg.csv", "ra,dec,dist,mag\n1,2,3,4\n1,2,nan,4\n1,2,Inf,4\n");
    const ConverterRun gaia = run_converter({"-i", scratch.file("gaia.csv"), "-o", scratch.file("a"),
                                             "-P", "sun", "-r", "nearest", "-R", "off"});
    ASSERT_EQ(gaia.status, 0) << gaia.err;
    EXPECT_NE(gaia.out.find("(read 14 stars as Gaia CSV, 7 of unknown distance, 3 with"),
              std::string::npos)
        << gaia.out;
    EXPECT_EQ(records_of(read_bytes(scratch.file("a"))), gaia_records);
    const ConverterRun hyg = run_converter({"-i", scratch.file("hyg.csv"), "-o", scratch.file("b")});
    ASSERT_EQ(hyg.status, 0) << hyg.err;
    EXPECT_NE(hyg.out.find("(read 3 stars as HYG-style CSV, 2 of unknown distance)"),
              std::string::npos)
        << hyg.out;
}

TEST(GaiaInput, QualityCutIsAnOption)
{
    // With -q 0 only the parallax must be above 0: rows 4 and 8 come in.
    Scratch scratch;
    scratch.write("gaia.csv", std::string(gaia_header) + gaia_rows);
    const ConverterRun run =
        run_converter({"-i", scratch.file("gaia.csv"), "-o", scratch.file("a"), "-P", "sun", "-q", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 5 stars"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 1 with a parallax not above 0, 1 without"), std::string::npos) << run.out;
}

TEST(GaiaInput, TheSameStarsAsHygRowsStandInTheSamePlaces)
{
    // Rows 1, 2 and 7 of the Gaia rows in HYG's layout: ra in hours
    // (90 / 15 = 6, 0, 180 / 15 = 12), dist = 1000 / parallax.
    Scratch scratch;
    scratch.write("gaia.csv", std::string(gaia_header) + gaia_rows);
    scratch.write("hyg.csv", "ra,dec,dist,mag\n6,0,10,5.25\n0,90,4,7.5\n12,-30,50,11.125\n");
    for (const char* name : {"gaia.csv", "hyg.csv"}) {
        const ConverterRun run = run_converter(
            {"-i", scratch.file(name), "-o", scratch.file(std::string(name) + ".dat"), "-P", "sun",
             "-R", "off", "-r", "nearest"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(records_of(read_bytes(scratch.file("hyg.csv.dat"))),
              records_of(read_bytes(scratch.file("gaia.csv.dat"))));
}

struct EcsvErrorCase {
    const char* what;
    std::string text;
    const char* message;  // after "IN:"
};

const EcsvErrorCase ecsv_errors[] = {
    {"parallax in arcseconds",
     "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n# - {name: ra, unit: deg}\n"
     "# - {name: dec, unit: deg}\n# - {name: parallax, unit: arcsec}\n"
     "# - {name: phot_g_mean_mag, unit: mag}\nra,dec,parallax,phot_g_mean_mag\n1,2,3,4\n",
     "9: column parallax has the unit \"arcsec\"; the converter reads it in mas"},
    {"names that differ",
     "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n# - {name: ra, unit: deg}\n"
     "# - {name: de, unit: deg}\n# - {name: parallax, unit: mas}\n"
     "# - {name: phot_g_mean_mag, unit: mag}\nra,dec,parallax,phot_g_mean_mag\n1,2,3,4\n",
     "9: column 2 is \"dec\" in the CSV header but \"de\" in the ECSV header"},
    {"HYG ra in degrees",
     "# %ECSV 1.0\n# ---\n# delimiter: ','\n# datatype:\n# - {name: ra, unit: deg}\n"
     "# - {name: dec, unit: deg}\n# - {name: dist, unit: pc}\n# - {name: mag}\n"
     "ra,dec,dist,mag\n1,2,3,4\n",
     "9: column ra has the unit \"deg\"; the converter reads it in h"},
    {"a delimiter ECSV does not allow",
     "# %ECSV 1.0\n# ---\n# delimiter: '|'\n# datatype:\n# - {name: ra, unit: deg}\nra|dec\n1|2\n",
     "1: ECSV header: the delimiter is '|'; ECSV's are ' ' and ','"},
    {"space-separated rows under comma-separated names",
     "# %ECSV 1.0\n# ---\n# datatype:\n# - {name: ra, unit: deg}\n# - {name: dec, unit: deg}\n"
     "# - {name: parallax, unit: mas}\n# - {name: phot_g_mean_mag, unit: mag}\n"
     "ra,dec,parallax,phot_g_mean_mag\n1 2 3 4\n",
     "8: unknown format: neither a KStars stars.dat line nor a CSV header naming ra, dec, and "
     "dist and mag (HYG) or parallax and phot_g_mean_mag (Gaia) (the ECSV header names no "
     "delimiter, or ' ', but the line is cut by ',': add \"# delimiter: ','\")"},
    {"no second line",
     "# %ECSV 1.0\n# delimiter: ','\nra,dec,parallax,phot_g_mean_mag\n1,2,3,4\n",
     "2: ECSV header: the second line is not \"# ---\""},
    {"a column without a name",
     "# %ECSV 1.0\n# ---\n# datatype:\n# - {unit: deg}\n# delimiter: ','\nra\n",
     "5: ECSV header: column 1 has no name"},
};

void PrintTo(const EcsvErrorCase& c, std::ostream* os) { *os << c.what; }

class EcsvErrors : public testing::TestWithParam<EcsvErrorCase> {};

TEST_P(EcsvErrors, SayWhatAndWhere)
{
    const EcsvErrorCase& c = GetParam();
    Scratch scratch;
    scratch.write("in.ecsv", c.text);
    const ConverterRun run = run_converter({"-i", scratch.file("in.ecsv"), "-o", scratch.file("a")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talvex-katalog: " + scratch.file("in.ecsv") + ":" + c.message + "\n");
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"in.ecsv"});
}

INSTANTIATE_TEST_SUITE_P(Header, EcsvErrors, testing::ValuesIn(ecsv_errors));

// Several files: the stars of 9000 rows in three files of 3000, or in one.
class ManyFiles : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_.write("all.csv", many_stars(9000));
        std::filesystem::create_directory(scratch_.file("parts"));
        for (int p = 0; p < 3; p++)
            scratch_.write("parts/part" + std::to_string(p) + ".csv",
                           many_stars(3000, 1 + 3000 * p));
        scratch_.write("list.txt", "# the parts\npart0.csv\n\npart1.csv\n" +
                                       scratch_.file("parts/part2.csv") + "\n");
        std::filesystem::rename(scratch_.file("list.txt"), scratch_.file("parts/list.txt"));
    }
    std::string convert(std::vector<std::string> arguments, const std::string& out)
    {
        arguments.insert(arguments.end(), {"-o", scratch_.file(out)});
        const ConverterRun run = run_converter(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return read_bytes(scratch_.file(out));
    }
    Scratch scratch_;
};

TEST_F(ManyFiles, EqualOneConcatenatedFile)
{
    // Brightest and nearest, with ties of magnitude and distance kept in
    // file order; read one by one and four at a time.
    for (const char* order : {"brightest", "nearest"}) {
        const std::string one = convert({"-i", scratch_.file("all.csv"), "-r", order}, "one.dat");
        const std::vector<std::string> parts = {"-i", scratch_.file("parts/part0.csv"), "-i",
                                                scratch_.file("parts/part1.csv"), "-i",
                                                scratch_.file("parts/part2.csv"), "-r", order};
        std::vector<std::string> by_one = parts, by_four = parts;
        by_one.insert(by_one.end(), {"-j", "1"});
        by_four.insert(by_four.end(), {"-j", "4"});
        const std::string sequential = convert(by_one, "seq.dat");
        EXPECT_EQ(records_of(sequential), records_of(one)) << order;
        EXPECT_EQ(convert(by_four, "par.dat"), sequential) << order;
        // The title counts the files.
        EXPECT_EQ(sequential.substr(0, sequential.find('\r')),
                  std::string("#Talvex: the ") + (order[0] == 'b' ? "9000 brightest" : "9000 nearest") +
                      " stars, from 3 files (HYG-style CSV)");
    }
}

TEST_F(ManyFiles, ADirectoryAndAListNameTheSameFiles)
{
    const std::string named = convert({"-i", scratch_.file("parts/part0.csv"), "-i",
                                       scratch_.file("parts/part1.csv"), "-i",
                                       scratch_.file("parts/part2.csv")},
                                      "named.dat");
    // The directory's list.txt is no catalogue name: it is not read.
    EXPECT_EQ(convert({"-i", scratch_.file("parts")}, "dir.dat"), named);
    EXPECT_EQ(convert({"-l", scratch_.file("parts/list.txt")}, "list.dat"), named);
}

TEST_F(ManyFiles, TheFirstFailingFileIsReported)
{
    // A bad row in the second and the third file: the second's is told,
    // however many files are read at once.
    scratch_.write("parts/part1.csv", many_stars(100) + "1,2,3\n");
    scratch_.write("parts/part2.csv", "ra,dec,dist,mag\nx,1,1,1\n");
    for (const char* jobs : {"1", "3"}) {
        const ConverterRun run =
            run_converter({"-i", scratch_.file("parts"), "-o", scratch_.file("a"), "-j", jobs});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "talvex-katalog: " + scratch_.file("parts/part1.csv") +
                               ":102: only 3 fields; the columns read reach field 4\n")
            << jobs;
    }
}

TEST_F(ManyFiles, PiecesOfOneFileGiveTheWholeFilesResult)
{
    // Cut into pieces of 16 kB (about 40 of them), read by one reader or by
    // eight: the same bytes as read whole, and a bad row near the end named
    // by its line in the whole file.
    const std::string whole = convert({"-i", scratch_.file("all.csv")}, "whole.dat");
    ::setenv("TALVEX_KATALOG_PIECE_BYTES", "16384", 1);
    const std::string by_one = convert({"-i", scratch_.file("all.csv"), "-j", "1"}, "p1.dat");
    const std::string by_eight = convert({"-i", scratch_.file("all.csv"), "-j", "8"}, "p8.dat");
    scratch_.write("bad.csv", many_stars(8000) + "1,2,north,4\n" + many_stars(1000, 1, false));
    const ConverterRun bad = run_converter({"-i", scratch_.file("bad.csv"), "-o", scratch_.file("a"), "-j", "8"});
    ::unsetenv("TALVEX_KATALOG_PIECE_BYTES");
    EXPECT_EQ(by_one, whole);
    EXPECT_EQ(by_eight, whole);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "talvex-katalog: " + scratch_.file("bad.csv") +
                           ":8002: column dist is not a number: \"north\"\n");
}

}  // namespace
