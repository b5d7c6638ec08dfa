// What the inputs named come to: a directory's entries that are no
// catalogue files are told, never passed over in silence, and a file named
// twice is read once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "katalog_support.h"

namespace {

// Two data rows under the header: both tests look for "read 2 stars", so adding or dropping a row
// here means changing that text too.
constexpr const char* stars = "ra,dec,dist,mag\n1,2,3,4\n2,3,4,5\n";

struct DirectoryEntry {
    const char* what;
    void (*make)(const Scratch& s);  // makes stars/odd.csv
    int status;
    // Compared with the whole of standard error once "talvex-katalog: " is put before it, so
    // a.csv, which lies in the same directory, must cause no message of its own.
    const char* message;  // DIR for the directory "stars"
};

const DirectoryEntry entries[] = {
    // Refused as an unreadable file is: its stars would be lost unseen.
    {"a symbolic link to nothing",
     [](const Scratch& s) { std::filesystem::create_symlink("gone.csv", s.file("stars/odd.csv")); },
     1, "cannot read DIR/odd.csv: No such file or directory (a symbolic link to a file that is not "
        "there)\n"},
    {"a loop of symbolic links",
     [](const Scratch& s) {
         // Each link names the other, relative to the directory both lie in, so neither leads to a
         // file. The expected message names loop.dat alone: a second one for odd.csv would fail
         // the exact comparison.
         std::filesystem::create_symlink("odd.csv", s.file("stars/loop.dat"));
         std::filesystem::create_symlink("loop.dat", s.file("stars/odd.csv"));
     },
     1, "cannot read DIR/loop.dat: Too many levels of symbolic links\n"},
    // No file at all: passed over, and said so.
    {"a directory",
     [](const Scratch& s) { std::filesystem::create_directory(s.file("stars/odd.csv")); }, 0,
     "note: passed over DIR/odd.csv: a directory, not a catalogue file\n"},
    {"a FIFO", [](const Scratch& s) { ASSERT_EQ(::mkfifo(s.file("stars/odd.csv").c_str(), 0600), 0); },
     0, "note: passed over DIR/odd.csv: a FIFO, not a catalogue file\n"},
};

// GoogleTest finds this by the argument's type, so it must stay in the type's namespace; a failing
// case is then shown by its words.
void PrintTo(const DirectoryEntry& c, std::ostream* os) { *os << c.what; }

class DirectoryEntries : public testing::TestWithParam<DirectoryEntry> {};

TEST_P(DirectoryEntries, ThatAreNoFilesAreToldOrRefused)
{
    const DirectoryEntry& c = GetParam();
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("stars"));
    scratch.write("stars/a.csv", stars);
    c.make(scratch);
    const ConverterRun run = run_converter({"-i", scratch.file("stars"), "-o", scratch.file("out.dat")});
    EXPECT_EQ(run.status, c.status);
    std::string message = c.message;
    // Only the first DIR is replaced, and a message without one would make replace throw
    // std::out_of_range.
    message.replace(message.find("DIR"), 3, scratch.file("stars"));
    EXPECT_EQ(run.err, "talvex-katalog: " + message);
    // a.csv is good in each case: a passed-over entry must still leave its 2 stars read, while a
    // refused one must leave no output at all, not even a.csv's stars.
    if (c.status == 0)
        EXPECT_NE(run.out.find("(read 2 stars as HYG-style CSV"), std::string::npos) << run.out;
    else
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.dat")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DirectoryEntries, testing::ValuesIn(entries));

struct NamedTwice {
    const char* what;
    // Order matters: the note names the later input as the repeat of the earlier one. With
    // link.csv before stars, it is the directory's a.csv that is told.
    std::vector<std::string> inputs;  // relative to the scratch directory
    const char* note;                 // after "note: ", S for the scratch directory
};

const NamedTwice named_twice[] = {
    {"the same name", {"stars/a.csv", "stars/a.csv"}, "S/stars/a.csv is given more than once; read once"},
    {"another path", {"stars/a.csv", "stars/../stars/a.csv"},
     "S/stars/../stars/a.csv is the same file as S/stars/a.csv; read once"},
    {"a link and its directory", {"link.csv", "stars"},
     "S/stars/a.csv is the same file as S/link.csv; read once"},
};

void PrintTo(const NamedTwice& c, std::ostream* os) { *os << c.what; }

class FilesNamedTwice : public testing::TestWithParam<NamedTwice> {};

TEST_P(FilesNamedTwice, AreReadOnce)
{
    const NamedTwice& c = GetParam();
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("stars"));
    scratch.write("stars/a.csv", stars);
    // The target is resolved from the link's own directory, so it leads to the scratch directory's
    // stars/a.csv wherever the test is run.
    std::filesystem::create_symlink("stars/a.csv", scratch.file("link.csv"));
    const ConverterRun once =
        run_converter({"-i", scratch.file("stars/a.csv"), "-o", scratch.file("once.dat")});
    ASSERT_EQ(once.status, 0) << once.err;
    std::vector<std::string> arguments;
    for (const std::string& input : c.inputs)
        arguments.insert(arguments.end(), {"-i", scratch.file(input)});
    arguments.insert(arguments.end(), {"-o", scratch.file("twice.dat")});
    const ConverterRun twice = run_converter(arguments);
    ASSERT_EQ(twice.status, 0) << twice.err;
    std::string note = c.note;
    // Only the S is replaced, and the search resumes at the slash after the inserted path. With a
    // path of 7 characters, "S/link.csv" at 0 goes on from 7, so an "S/" within the path itself is
    // never expanded again.
    for (size_t at = 0; (at = note.find("S/", at)) != std::string::npos; at += scratch.path().size())
        note.replace(at, 1, scratch.path());
    EXPECT_EQ(twice.err, "talvex-katalog: note: " + note + "\n");
    // A file read twice would be counted as 4 stars here.
    EXPECT_NE(twice.out.find("(read 2 stars as HYG-style CSV"), std::string::npos) << twice.out;
    EXPECT_EQ(records_of(read_bytes(scratch.file("twice.dat"))),
              records_of(read_bytes(scratch.file("once.dat"))));
}

INSTANTIATE_TEST_SUITE_P(Ways, FilesNamedTwice, testing::ValuesIn(named_twice));

}  // namespace
