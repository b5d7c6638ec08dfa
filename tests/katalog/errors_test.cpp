// Bad input and bad command lines: a clear message naming the file and line,
// a non-zero status, and the output as it was, with no temporary file left.
#include <gtest/gtest.h>

#include <filesystem>

#include "katalog_support.h"

namespace {

// A good stars.dat line, and a good CSV header and row, to put bad lines behind.
#define STAR "120000.00 +445960.0 +000001.0-000002.000100.0 03.5000.10A0 0            , Tri\n"
// Names seven columns, so a row with 8 fields is too long and one with 3 is too short. The text
// ends in a line feed, as STAR and ROW do: joined literals give whole lines, and the number in a
// message can be counted from them.
#define HEADER "ra,dec,dist,mag,x,y,z\n"
// The position agrees with the columns before it: RA 1h = 15 deg, Dec 0, dist 2, so x = 2 cos(15)
// = 1.931852, y = 2 sin(15) = 0.517638, z = 0.
#define ROW "1.0,0.0,2.0,2.00,1.931852,0.517638,0.0\n"

// One run of the converter that must fail. The paths are known only once the scratch directory
// exists, so arguments and message carry placeholders that with_paths() fills in.
struct ErrorCase {
    const char* what;
    const char* input;  // the input file's text; nullptr: no input file
    std::vector<std::string> arguments;  // IN and OUT stand for the input and output paths
    // 1 where the input or the output is at fault, 2 where the command line is.
    int status;
    // Compared whole, final line feed included, so one more line on standard error fails the case.
    const char* message;  // standard error; IN and DIR stand for the paths
};

const ErrorCase error_cases[] = {
    {"missing file", nullptr, {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: cannot open IN: No such file or directory\n"},
    // The directory holds out.dat: an input, and the output too.
    {"output among the directory's inputs", nullptr, {"-i", "DIR", "-o", "OUT"}, 1,
     "talvex-katalog: the output OUT is the input OUT (the same file); refusing to overwrite "
     "what is read\n"},
    {"unknown format", "Hello, world\nof text\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:1: unknown format: neither a KStars stars.dat line nor a CSV header "
     "naming ra, dec, and dist and mag (HYG) or parallax and phot_g_mean_mag (Gaia)\n"},
    {"unknown format after comments", "# numbers\n\n1 2 3 4\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:3: unknown format: neither a KStars stars.dat line nor a CSV header "
     "naming ra, dec, and dist and mag (HYG) or parallax and phot_g_mean_mag (Gaia)\n"},
    {"empty file", "", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN: unknown format: the file holds no data\n"},
    {"stars.dat line cut short", "# stars\n" STAR "120000.00 +445960.0 +000001.0\n" STAR,
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:3: line too short for stars.dat (29 characters, the magnitude ends at "
     "column 51)\n"},
    {"stars.dat letter in RA", STAR STAR "12a000.00 +445960.0 +000001.0-000002.000100.0 03.50\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:3: right ascension in columns 1-9 is not HHMMSS.SS: \"12a000.00\"\n"},
    {"stars.dat 60 minutes", STAR "126000.00 +445960.0 +000001.0-000002.000100.0 03.50\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: right ascension in columns 1-9 is not HHMMSS.SS: \"126000.00\"\n"},
    {"stars.dat no Dec sign", STAR "120000.00  445960.0 +000001.0-000002.000100.0 03.50\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: declination in columns 11-19 is not +DDMMSS.S: \" 445960.0\"\n"},
    {"stars.dat bad parallax", STAR "120000.00 +445960.0 +000001.0-000002.000x00.0 03.50\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: parallax in columns 39-45 is not a number: \"00x00.0\"\n"},
    {"stars.dat blank magnitude", STAR "120000.00 +445960.0 +000001.0-000002.000100.0      \n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: magnitude in columns 47-51 is not a number: \"     \"\n"},
    {"CSV without mag", "ra,dec,dist\n1,2,3\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:1: the CSV header does not name the column(s): mag\n"},
    {"CSV text for a number", HEADER ROW "1.0,north,2.0,2.00,1,1,1\n", {"-i", "IN", "-o", "OUT"},
     1, "talvex-katalog: IN:3: column dec is not a number: \"north\"\n"},
    {"CSV number too small for a double", HEADER ROW "1.0,1e-400,2.0,2.00,1,1,1\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:3: column dec is a number too small for a double (nearer 0 than "
     "1e-308): \"1e-400\"\n"},
    {"CSV number too large for a double", HEADER "1.0,0.0,1e400,2.00,1,1,1\n",
     {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: column dist is a number too large for a double (beyond 1.8e308): "
     "\"1e400\"\n"},
    {"stars.dat parallax too small for a double",
     STAR "120000.00 +445960.0 +000001.0-000002.0 1e-400 03.50\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: parallax in columns 39-45 is a number too small for a double "
     "(nearer 0 than 1e-308): \" 1e-400\"\n"},
    {"CSV short row", HEADER ROW ROW "1.0,0.0,2.0\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:4: only 3 fields; the columns read reach field 7\n"},
    {"CSV open quote", HEADER "\"1.0,0.0,2.0,2.00,1,1,1\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: a quoted field is not closed properly\n"},
    {"CSV ra beyond 24h", HEADER "25.0,0.0,2.0,2.00,1,1,1\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: ra out of range (0 to 24 hours): 25.0\n"},
    {"CSV negative dist", HEADER "1.0,0.0,-2.0,2.00,1,1,1\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: dist is negative: -2.0\n"},
    {"CSV magnitude beyond 16 bits", HEADER "1.0,0.0,2.0,400,1,1,1\n", {"-i", "IN", "-o", "OUT"},
     1, "talvex-katalog: IN:2: mag out of range: 400\n"},
    {"CSV x missing for a known star", HEADER "1.0,0.0,2.0,2.00,,1,1\n",
     {"-i", "IN", "-o", "OUT"}, 1, "talvex-katalog: IN:2: column x is not a number: \"\"\n"},
    {"CSV row longer than its header", HEADER ROW "1.0,0.0,2.0,2.00,1,1,1,9\n",
     {"-i", "IN", "-o", "OUT"}, 1, "talvex-katalog: IN:3: 8 fields; the header names 7\n"},
    {"CSV trailing comma", HEADER "1.0,0.0,2.0,2.00,1,1,1,\n" ROW, {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: 8 fields; the header names 7\n"},
    {"stars.dat magnitude beyond 16 bits",
     STAR "120000.00 +445960.0 +000001.0-000002.000100.0  9e99\n", {"-i", "IN", "-o", "OUT"}, 1,
     "talvex-katalog: IN:2: magnitude in columns 47-51 out of range: \" 9e99\"\n"},
    {"coordinate of 1e63", HEADER ROW "1.0,0.0,2.0,2.50,1e63,1,1\n",
     {"-i", "IN", "-o", "OUT", "-P", "sun"}, 1,
     "talvex-katalog: IN:3: position not representable: a coordinate lies beyond 3.4e35 "
     "catalogue units, more than the viewer holds\n"},
    {"coordinate beyond after the unit", HEADER "1.0,0.0,2.0,2.50,1e33,1,1\n",
     {"-i", "IN", "-o", "OUT", "-u", "0.001"}, 1,
     "talvex-katalog: IN:2: position not representable: a coordinate lies beyond 3.4e35 "
     "catalogue units, more than the viewer holds\n"},
    {"no star of known distance",
     "064508.92 -164258.0 +000001.0-000002.000000.0 00.5000.10A0 0\n", {"-i", "IN", "-o", "OUT"},
     1, "talvex-katalog: IN: no star of known distance within the limits; OUT not written\n"},
    {"output directory missing", STAR, {"-i", "IN", "-o", "DIR/nowhere/talvex.dat"}, 1,
     "talvex-katalog: cannot write DIR/nowhere/talvex.dat: No such file or directory\n"},
    {"unknown option", STAR, {"-i", "IN", "-o", "OUT", "--fast"}, 2,
     "talvex-katalog: unknown option \"--fast\"\nTry talvex-katalog --help.\n"},
    {"no input", STAR, {"-o", "OUT"}, 2,
     "talvex-katalog: no input file (-i FILE), nor a TAP service (--gaia, --tap URL)\nTry "
     "talvex-katalog --help.\n"},
    {"a TAP service and input files", STAR, {"-i", "IN", "-o", "OUT", "--gaia"}, 2,
     "talvex-katalog: give input files (-i, -l) or a TAP service (--gaia, --tap), not both\n"
     "Try talvex-katalog --help.\n"},
    {"a TAP address that is no web address", STAR, {"-o", "OUT", "--tap", "file:///etc/passwd"}, 2,
     "talvex-katalog: bad value for --tap: \"file:///etc/passwd\" (a TAP service's address, "
     "http:// or https://)\nTry talvex-katalog --help.\n"},
    {"--parts with a query of one's own", STAR,
     {"-o", "OUT", "--gaia", "--parts", "4", "--adql", "SELECT ra FROM t"}, 2,
     "talvex-katalog: --parts splits the default query by source_id; a query given with --adql "
     "is sent as it is (split it there)\nTry talvex-katalog --help.\n"},
    {"--parts beyond 16", STAR, {"-o", "OUT", "--gaia", "--parts", "17"}, 2,
     "talvex-katalog: bad value for --parts: \"17\" (a whole number from 1 to 16)\n"
     "Try talvex-katalog --help.\n"},
    {"--adql without a service", STAR, {"-i", "IN", "-o", "OUT", "--adql", "SELECT ra FROM t"}, 2,
     "talvex-katalog: --adql, --sync, --async and --parts go with --tap URL or --gaia\n"
     "Try talvex-katalog --help.\n"},
    {"count beyond 32767", STAR, {"-i", "IN", "-o", "OUT", "-n", "32768"}, 2,
     "talvex-katalog: bad value for --max-count: \"32768\" (a whole number from 1 to 32767)\n"
     "Try talvex-katalog --help.\n"},
    {"negative distance limit", STAR, {"-i", "IN", "-o", "OUT", "--max-distance=-5"}, 2,
     "talvex-katalog: bad value for --max-distance: \"-5\" (parsecs, greater than 0)\n"
     "Try talvex-katalog --help.\n"},
    {"flag without value", STAR, {"-i", "IN", "-o", "OUT", "-p"}, 2,
     "talvex-katalog: --min-parallax needs a value\nTry talvex-katalog --help.\n"},
    {"unit zero", STAR, {"-i", "IN", "-o", "OUT", "-u", "0"}, 2,
     "talvex-katalog: bad value for --unit: \"0\" (parsecs per catalogue unit, 0.001 to "
     "1000000)\nTry talvex-katalog --help.\n"},
    {"unknown frame", STAR, {"-i", "IN", "-o", "OUT", "--frame=ecliptic"}, 2,
     "talvex-katalog: bad value for --frame: \"ecliptic\" (equatorial or galactic)\n"
     "Try talvex-katalog --help.\n"},
    {"RA beyond 24h", STAR, {"-i", "IN", "-o", "OUT", "--look-radec", "25,0"}, 2,
     "talvex-katalog: bad value for --look-radec: \"25,0\" (HOURS,DEGREES: RA 0 to 24 h, Dec "
     "-90 to 90)\nTry talvex-katalog --help.\n"},
    {"look without comma", STAR, {"-i", "IN", "-o", "OUT", "-g", "10"}, 2,
     "talvex-katalog: bad value for --look-galactic: \"10\" (DEGREES,DEGREES: l -360 to 360, b "
     "-90 to 90)\nTry talvex-katalog --help.\n"},
    {"latitude beyond the pole", STAR, {"-i", "IN", "-o", "OUT", "-g", "10,91"}, 2,
     "talvex-katalog: bad value for --look-galactic: \"10,91\" (DEGREES,DEGREES: l -360 to 360, "
     "b -90 to 90)\nTry talvex-katalog --help.\n"},
    {"two looks", STAR, {"-i", "IN", "-o", "OUT", "-a", "1,2", "-g", "3,4"}, 2,
     "talvex-katalog: give one look direction only (--look-radec or --look-galactic)\n"
     "Try talvex-katalog --help.\n"},
    {"origin not a number", STAR, {"-i", "IN", "-o", "OUT", "--origin=far"}, 2,
     "talvex-katalog: bad value for --origin: \"far\" (parsecs from the Sun along +x, -1e9 to "
     "1e9)\nTry talvex-katalog --help.\n"},
    {"unknown order", STAR, {"-i", "IN", "-o", "OUT", "-r", "faintest"}, 2,
     "talvex-katalog: bad value for --order: \"faintest\" (brightest or nearest)\n"
     "Try talvex-katalog --help.\n"},
    {"title not ASCII", STAR, {"-i", "IN", "-o", "OUT", "-t", "Hv\xC4\x9Bzdy"}, 2,
     "talvex-katalog: the title may hold printable ASCII characters only\n"},
};

// GoogleTest finds this by the argument's type and prints the case by its description when it
// fails, instead of by the bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

// Puts this run's paths in place of IN, OUT and DIR, wherever they stand in the text: "IN:3: dist"
// becomes the path of in.txt followed by ":3: dist". Because parts of words match too, a new case
// must not hold these capitals in any other sense.
std::string with_paths(std::string text, const Scratch& scratch)
{
    // No name is the beginning of another, so at any position at most one matches and their order
    // here does not matter. DIR is the scratch directory itself, so "DIR/nowhere/talvex.dat" names
    // a path below it.
    const std::pair<std::string, std::string> names[] = {
        {"IN", scratch.file("in.txt")}, {"OUT", scratch.file("out.dat")}, {"DIR", scratch.path()}};
    // One pass from left to right over the text as written: a scratch path
    // may itself hold "IN", "OUT" or "DIR" (mkdtemp's letters are random).
    std::string out;
    // No step in the loop head: each turn moves on in the body, by a whole name or by one
    // character.
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        // Near the end of the text compare() takes only the characters that are left, so a lone
        // "I" there is no match and nothing is read past the end.
        for (const auto& [name, path] : names)
            if (text.compare(at, name.size(), name) == 0) {
                out += path;
                at += name.size();
                replaced = true;
                break;
            }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

// Adds nothing to the base class; TEST_P needs a class of this name. Its cases run under the suite
// name Cases/BadInput, apart from the plain TEST(BadInput, ...) below, which have no fixture.
class BadInput : public testing::TestWithParam<ErrorCase> {};

// Runs once for each entry of error_cases. The scratch directory is set up and listed before the
// converter runs, then status, both output streams, the old output and the list of files are
// compared.
TEST_P(BadInput, FailsClearlyAndLeavesTheOutputAlone)
{
    const ErrorCase& c = GetParam();
    Scratch scratch;
    // A null input leaves in.txt out altogether, which the missing file case needs. The empty
    // string is not null and does write a file, one of 0 bytes.
    if (c.input)
        write_bytes(scratch.file("in.txt"), c.input);
    const std::string old_output = "#an older catalogue\r\n1 2 3 4\r\n";
    // Written for every case, so that a failed run has something to spoil. Where the input is DIR,
    // this is also the catalogue the converter finds there, and so input and output are the same
    // file.
    write_bytes(scratch.file("out.dat"), old_output);
    // Must be taken after the files above are written and before the run: a temporary file left
    // behind, or a file gone, then shows as a difference.
    const std::vector<std::string> before = scratch.files();
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(with_paths(a, scratch));

    const ConverterRun run = run_converter(arguments);

    EXPECT_EQ(run.status, c.status);
    // The message goes through the same replacement as the arguments, so both name the same paths.
    EXPECT_EQ(run.err, with_paths(c.message, scratch));
    // A successful run reports its star count on standard output; a failed one must leave it
    // empty.
    EXPECT_EQ(run.out, "");
    // The list of names below would not show an output rewritten in place, so the bytes are
    // compared too.
    EXPECT_EQ(read_bytes(scratch.file("out.dat")), old_output);
    EXPECT_EQ(scratch.files(), before);
}

// The last argument makes each test's name from its description, in place of a plain index.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(error_cases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and no
                             // name twice: "CSV ra beyond 24h" becomes CSV_ra_beyond_24h.
                             // Descriptions must therefore still differ once their other
                             // characters are underscores.
                             std::string name = info.param.what;
                             // isalnum() is defined for the values of unsigned char and EOF only,
                             // hence the cast of a char that may be negative.
                             for (char& ch : name)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return name;
                         });

}  // namespace

namespace {

struct HugeCase {
    const char* what;
    // A std::string, since these texts are put together at run time from repeated characters.
    std::string input;
    const char* message;  // IN stands for the input's path
};

// Inputs no catalogue looks like, read as a stream: refused at the first
// line that outgrows the limit, without holding the rest.
TEST(BadInput, LinesTooLongAreRefused)
{
    const HugeCase cases[] = {
        {"a megabyte of commas", std::string(HEADER) + std::string(1 << 20, ',') + "\n",
         "talvex-katalog: IN:2: line longer than 65536 bytes; not a star catalogue line\n"},
        {"no line end at all", std::string(200000, 'x'),
         "talvex-katalog: IN:1: line longer than 65536 bytes; not a star catalogue line\n"},
        {"one byte over, before CR LF", std::string(HEADER) + std::string(65537, '7') + "\r\n",
         "talvex-katalog: IN:2: line longer than 65536 bytes; not a star catalogue line\n"},
    };
    for (const HugeCase& c : cases) {
        // A new directory for each case, so the list of files at the end holds nothing from the
        // case before.
        Scratch scratch;
        write_bytes(scratch.file("in.txt"), c.input);
        const ConverterRun run =
            run_converter({"-i", scratch.file("in.txt"), "-o", scratch.file("out.dat")});
        // The cases share one test, so each check adds the description to tell which of them
        // failed.
        EXPECT_EQ(run.status, 1) << c.what;
        std::string message = c.message;
        // Only the first IN is replaced, which is enough as each message here holds one. A message
        // without it would make replace() throw.
        message.replace(message.find("IN"), 2, scratch.file("in.txt"));
        EXPECT_EQ(run.err, message) << c.what;
        // No out.dat was there beforehand, so neither an output nor a temporary file may have
        // appeared.
        EXPECT_EQ(scratch.files(), std::vector<std::string>{"in.txt"}) << c.what;
    }
}

// The other side of the limit: 65536 bytes must pass where 65537 are refused, with the CR LF not
// counted.
TEST(BadInput, LongestLineIsTaken)
{
    // A comment line of exactly the limit, and a row padded to it, are read.
    Scratch scratch;
    // The text of ROW without its line feed, because the padding has to go before the line end.
    const std::string row = "1.0,0.0,2.0,2.00,1.931852,0.517638,0.0";
    // The comment is 1 + 65535 = 65536 bytes. The row has 38 characters and gets 65536 - 38 =
    // 65498 spaces, which end up behind the number in its last field, z.
    write_bytes(scratch.file("in.txt"), "#" + std::string(65535, 'c') + "\r\n" HEADER + row +
                                            std::string(65536 - row.size(), ' ') + "\n");
    const ConverterRun run =
        run_converter({"-i", scratch.file("in.txt"), "-o", scratch.file("out.dat")});
    // Status 0 also shows that the padded row was taken as a star: it is the only one in the file,
    // and a catalogue with no star of known distance ends with status 1.
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(BadInput, DirectoryWithoutCatalogues)
{
    // Hidden files and names of other kinds are not taken from a directory.
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("sky"));
    // Good star data under a name that does not count: the name decides, not the content.
    write_bytes(scratch.file("sky/notes.txt"), STAR);
    // The ending would do; the leading dot is what keeps it out.
    write_bytes(scratch.file("sky/.hidden.csv"), STAR);
    // The text names a .csv.gz file, but the file's own name ends in .txt.
    write_bytes(scratch.file("sky/_MD5SUM.txt"), "0123  GaiaSource_000000-003111.csv.gz\n");
    const ConverterRun run =
        run_converter({"-i", scratch.file("sky"), "-o", scratch.file("out.dat")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talvex-katalog: " + scratch.file("sky") +
                           ": no catalogue files in the directory (*.csv, *.ecsv or *.dat, each "
                           "maybe .gz)\n");
    // Only sky itself is listed, not the files in it; out.dat must not have been made.
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"sky"});
}

// The limit has to be applied while the line is still being read. A reader that waited for the
// line's end would never return from this input.
TEST(BadInput, EndlessZerosEndWithAClearError)
{
    // /dev/zero is read, never written: an endless input with no line end.
    const ConverterRun run = run_converter({"-i", "/dev/zero", "-o", "/nonexistent/out.dat"});
    EXPECT_EQ(run.status, 1);
    // The output path could not be written either, yet the error told is that of the input, which
    // comes first.
    EXPECT_EQ(run.err,
              "talvex-katalog: /dev/zero:1: line longer than 65536 bytes; not a star catalogue "
              "line\n");
}

TEST(BadOutput, ADirectoryInTheWayLeavesNoTemporaryFile)
{
    // The whole text is written to a temporary file first; the rename onto
    // a directory fails, and the temporary file must go.
    Scratch scratch;
    // The input is good, so the run gets as far as writing its output.
    write_bytes(scratch.file("in.txt"), STAR);
    std::filesystem::create_directory(scratch.file("talvex.dat"));
    // With a file in it, the directory cannot be cleared away by a plain rmdir either.
    write_bytes(scratch.file("talvex.dat/keep"), "x");

    const ConverterRun run =
        run_converter({"-i", scratch.file("in.txt"), "-o", scratch.file("talvex.dat")});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "talvex-katalog: cannot write " + scratch.file("talvex.dat") + ": Is a directory\n");
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"in.txt", "talvex.dat"}));
}

}  // namespace
