// Opening the file a user named for the program's output (the frame times):
// what is written, what is refused, and that nothing waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "flight/process.h"
#include "io/write_all.h"

namespace {

using flight::Scratch;

// One case of the table. make runs inside the test body, so it can build its target in that test's
// own scratch directory; refused picks the branch the test takes as well as the text it compares.
struct Target {
    const char* name;
    std::function<std::string(const Scratch&)> make;  // the path to open
    const char* refused;                              // nullptr: opened; else the end of why
};

void PrintTo(const Target& c, std::ostream* out) { *out << c.name; }

class OpenToWrite : public ::testing::TestWithParam<Target> {};

TEST_P(OpenToWrite, WritesAFileOrADeviceAndRefusesTheRestAtOnce)
{
    const Target& t = GetParam();
    Scratch scratch;
    // Written before make runs, so a link can point at it; the last check would catch a write that
    // went through the link.
    scratch.write("victim", "someone else's");
    const std::string path = t.make(scratch);
    std::string why;
    const int fd = pc::open_to_write(path, why);
    if (!t.refused) {
        ASSERT_GE(fd, 0) << why;
        const int flags = fcntl(fd, F_GETFL);
        // The descriptor handed back has to be a blocking one, or a later write could fail with
        // EAGAIN instead of waiting.
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_TRUE(pc::write_all(fd, "1 2\n", 4));
        close(fd);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Only a regular file can be read back; /dev/null keeps nothing. In the file_emptied case,
        // equality also proves truncation: the 4 bytes written would otherwise be followed by the
        // rest of the older text.
        if (S_ISREG(st.st_mode)) {
            EXPECT_EQ(flight::read_file(path), "1 2\n");
        }
    } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, path + t.refused);
    }
    EXPECT_EQ(flight::read_file(scratch.file("victim")), "someone else's");
}

std::string make_fifo(const Scratch& s)
{
    const std::string path = s.file("fifo");
    // A failure is returned in place of the path, so its text turns up in the failed comparison.
    return mkfifo(path.c_str(), 0666) == 0 ? path : "mkfifo failed";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OpenToWrite,
    ::testing::Values(
        Target{"new_file", [](const Scratch& s) { return s.file("times"); }, nullptr},
        Target{"file_emptied",
               [](const Scratch& s) {
                   s.write("times", "an older and longer content");
                   return s.file("times");
               },
               nullptr},
        Target{"dev_null", [](const Scratch&) { return std::string("/dev/null"); }, nullptr},
        Target{"link_to_a_file",
               [](const Scratch& s) {
                   (void)!symlink(s.file("victim").c_str(), s.file("times").c_str());
                   return s.file("times");
               },
               " is a symbolic link (not followed)"},
        Target{"link_to_nowhere",
               [](const Scratch& s) {
                   (void)!symlink(s.file("gone").c_str(), s.file("times").c_str());
                   return s.file("times");
               },
               " is a symbolic link (not followed)"},
        // Without a reader: opening to write would wait for one.
        Target{"fifo", make_fifo, " is a FIFO"},
        Target{"fifo_with_a_reader",
               [](const Scratch& s) {
                   const std::string path = make_fifo(s);
                   // Static because the read end must still be open when the test opens the path,
                   // after this lambda has returned. With a reader present, a non-blocking open
                   // for writing would succeed, so the refusal has to come from the file's type.
                   static int reader = -1;
                   if (reader >= 0)
                       close(reader);
                   // Without O_NONBLOCK this open would itself wait for a writer.
                   reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                   return path;
               },
               " is a FIFO"},
        Target{"socket",
               [](const Scratch& s) {
                   const std::string path = s.file("socket");
                   const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                   // Zeroed, so copying at most one byte less than sun_path holds leaves it
                   // terminated.
                   sockaddr_un a{};
                   a.sun_family = AF_UNIX;
                   std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
                   (void)!bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                   // Closing does not remove the bound name: the socket stays in the directory for
                   // the test to open.
                   close(fd);
                   return path;
               },
               " is a socket"},
        Target{"directory", [](const Scratch& s) { return s.path(); }, " is a directory"},
        Target{"missing_directory", [](const Scratch& s) { return s.file("gone/times"); },
               ": No such file or directory"}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
