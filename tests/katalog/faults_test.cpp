// Faults once found in the converter, each with the case that showed it:
// an output that is one of the inputs, descriptors 0-2 closed at start,
// output names near the longest a directory holds, numbers beyond a double,
// and a write that takes no byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "io/write_all.h"
#include "katalog_support.h"

#ifndef TALVEX_KATALOG_PROGRAM
#error "TALVEX_KATALOG_PROGRAM names the talvex-katalog executable"
#endif

namespace {

constexpr const char* star_line =
    "120000.00 +445960.0 +000001.0-000002.000100.0 03.5000.10A0 0            , Tri\n";

struct SameFileCase {
    const char* what;
    void (*make)(const Scratch& s);  // makes what OUT names, beside in.dat
    const char* output;              // relative to the scratch directory
    bool list;                       // read through an input list
};

const SameFileCase same_file_cases[] = {
    {"the same name", [](const Scratch&) {}, "in.dat", false},
    {"the same file by another path", [](const Scratch&) {}, "./in.dat", false},
    {"a symlink to the input",
     [](const Scratch& s) { std::filesystem::create_symlink("in.dat", s.file("link.dat")); },
     "link.dat", false},
    {"a hard link to the input",
     [](const Scratch& s) { std::filesystem::create_hard_link(s.file("in.dat"), s.file("hard.dat")); },
     "hard.dat", false},
    {"the input named in a list", [](const Scratch&) {}, "in.dat", true},
    {"the list itself", [](const Scratch&) {}, "list.txt", true},
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.what; }

class OutputIsAnInput : public testing::TestWithParam<SameFileCase> {};

TEST_P(OutputIsAnInput, IsRefusedBeforeReading)
{
    const SameFileCase& c = GetParam();
    Scratch scratch;
    scratch.write("in.dat", star_line);
    scratch.write("list.txt", "in.dat\n");
    c.make(scratch);
    const std::string output = scratch.path() + "/" + c.output;
    const ConverterRun run =
        c.list ? run_converter({"-l", scratch.file("list.txt"), "-o", output})
               : run_converter({"-i", scratch.file("in.dat"), "-o", output});
    EXPECT_EQ(run.status, 1);
    const std::string what = std::string(c.output) == "list.txt"
                                 ? "the input list " + scratch.file("list.txt") +
                                       " (the same file); refusing to overwrite it\n"
                                 : "the input " + scratch.file("in.dat") +
                                       " (the same file); refusing to overwrite what is read\n";
    EXPECT_EQ(run.err, "talvex-katalog: the output " + output + " is " + what);
    EXPECT_EQ(read_bytes(scratch.file("in.dat")), star_line);
    EXPECT_EQ(read_bytes(scratch.file("list.txt")), "in.dat\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputIsAnInput, testing::ValuesIn(same_file_cases));

// The converter as a process started with some of descriptors 0-2 closed.
struct Started {
    int status;
};

Started run_closed(const std::vector<int>& closed, const std::vector<std::string>& arguments)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv = {const_cast<char*>(TALVEX_KATALOG_PROGRAM)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const int fd : closed)
            ::close(fd);
        ::execv(TALVEX_KATALOG_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Started{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

TEST(ClosedDescriptors, OutputToAClosedStandardOutputLeavesTheInputAlone)
{
    // With descriptor 1 closed, the input would be opened as 1, and
    // /dev/stdout would lead to the input itself: it was replaced by the
    // catalogue. Now /dev/null stands in for the closed descriptor.
    Scratch scratch;
    scratch.write("in.dat", star_line);
    const Started run = run_closed({1}, {"-i", scratch.file("in.dat"), "-o", "/dev/stdout"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_bytes(scratch.file("in.dat")), star_line);
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"in.dat"});
}

TEST(ClosedDescriptors, AllThreeClosedStillConvert)
{
    Scratch scratch;
    scratch.write("mini_stars.dat", read_bytes(fixture("mini_stars.dat")));
    const Started run = run_closed({0, 1, 2}, {"-i", scratch.file("mini_stars.dat"), "-p", "1", "-R",
                                               "off", "-P", "sun", "-o", scratch.file("out.dat")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_bytes(scratch.file("out.dat")), read_bytes(fixture("mini_stars.expected")));
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"mini_stars.dat", "out.dat"}));
    // and a failure still fails, its message going nowhere
    EXPECT_EQ(run_closed({2}, {"-i", scratch.file("missing"), "-o", scratch.file("x")}).status, 1);
}

TEST(LongOutputNames, UpToTheLongestNameAreWritten)
{
    // The temporary file's name is the output's and ".XXXXXX": past 248
    // bytes it was longer than a directory holds (255), and the write failed.
    Scratch scratch;
    for (size_t length = 246; length <= 255; length++) {
        const std::string name = std::string(length - 4, 'n') + ".dat";
        const ConverterRun run =
            run_converter({"-i", fixture("mini_stars.dat"), "-p", "1", "-R", "off", "-P", "sun",
                           "-o", scratch.file(name)});
        EXPECT_EQ(run.status, 0) << length << ": " << run.err;
        EXPECT_EQ(read_bytes(scratch.file(name)), read_bytes(fixture("mini_stars.expected"))) << length;
        EXPECT_EQ(scratch.files(), std::vector<std::string>{name}) << length;
        std::filesystem::remove(scratch.file(name));
    }
}

// A write(2) that takes nothing, and counts how often it was asked.
int zero_writes = 0;
ssize_t write_nothing(int, const void*, size_t)
{
    if (++zero_writes > 1000) {  // the old loop's way: stop it for the test
        errno = ENOSPC;
        return -1;
    }
    return 0;
}

// (The host and the converter write through the same write_all: a write
// that takes nothing is a full disk to both.)
TEST(WriteAll, AWriteThatTakesNothingIsAFullDisk)
{
    zero_writes = 0;
    errno = 0;
    EXPECT_FALSE(pc::write_all(1, "text", write_nothing));
    EXPECT_EQ(zero_writes, 1);  // not tried again and again
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
