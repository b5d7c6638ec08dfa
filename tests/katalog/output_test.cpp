// What the output path names decides how it is written: a regular file is
// replaced whole (keeping its mode and owner), a link is followed, a device
// or FIFO is written in place. And a signal during the write leaves no
// temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "katalog_support.h"

#ifndef TALVEX_KATALOG_PROGRAM
#error "TALVEX_KATALOG_PROGRAM names the talvex-katalog executable"
#endif

namespace {

constexpr const char* old_text = "#an older catalogue\r\n1 2 3 4\r\n";

// mini_stars.dat as written once per star in the plain placement, the
// fixture's expected bytes.
std::vector<std::string> convert_to(const std::string& out)
{
    return {"-i", fixture("mini_stars.dat"), "-p", "1", "-R", "off", "-P", "sun", "-o", out};
}

struct stat status_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

TEST(OutputKinds, RegularFileKeepsItsModeAndOwner)
{
    Scratch scratch;
    const std::string out = scratch.file("talvex.dat");
    write_bytes(out, old_text);
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
    }
    const struct stat before = status_of(out);

    const ConverterRun run = run_converter(convert_to(out));

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(out), read_bytes(fixture("mini_stars.expected")));
    const struct stat after = status_of(out);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced whole, through a rename
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"talvex.dat"});
}

TEST(OutputKinds, SymlinkIsFollowedToItsTarget)
{
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("sky"));
    write_bytes(scratch.file("sky/real.dat"), old_text);
    ASSERT_EQ(::chmod(scratch.file("sky/real.dat").c_str(), 0600), 0);
    // A relative link to a link to the file.
    ASSERT_EQ(::symlink("sky/real.dat", scratch.file("middle").c_str()), 0);
    ASSERT_EQ(::symlink("middle", scratch.file("talvex.dat").c_str()), 0);

    const ConverterRun run = run_converter(convert_to(scratch.file("talvex.dat")));

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(S_ISLNK(status_of(scratch.file("talvex.dat")).st_mode));
    EXPECT_TRUE(S_ISLNK(status_of(scratch.file("middle")).st_mode));
    EXPECT_EQ(read_bytes(scratch.file("sky/real.dat")), read_bytes(fixture("mini_stars.expected")));
    EXPECT_EQ(status_of(scratch.file("sky/real.dat")).st_mode & 07777, 0600u);
    EXPECT_EQ(std::filesystem::read_symlink(scratch.file("talvex.dat")), "middle");
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"middle", "sky", "talvex.dat"}));
}

TEST(OutputKinds, DanglingSymlinkMakesItsTarget)
{
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("sky"));
    ASSERT_EQ(::symlink("sky/new.dat", scratch.file("talvex.dat").c_str()), 0);

    const ConverterRun run = run_converter(convert_to(scratch.file("talvex.dat")));

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(S_ISLNK(status_of(scratch.file("talvex.dat")).st_mode));
    EXPECT_EQ(read_bytes(scratch.file("sky/new.dat")), read_bytes(fixture("mini_stars.expected")));
}

TEST(OutputKinds, FifoIsWrittenInPlace)
{
    Scratch scratch;
    const std::string fifo = scratch.file("talvex.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_bytes(fifo); });

    const ConverterRun run = run_converter(convert_to(fifo));
    reader.join();

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received, read_bytes(fixture("mini_stars.expected")));
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"talvex.fifo"});
}

// A scratch device node like the machine's /dev/null (1, 3) or /dev/full
// (1, 7), made in the scratch directory; the machine's /dev is left alone.
bool make_device(const std::string& path, unsigned minor)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

TEST(OutputKinds, DeviceIsWrittenInPlace)
{
    Scratch scratch;
    const std::string null = scratch.file("null");
    if (!make_device(null, 3))
        GTEST_SKIP() << "no device nodes here (needs root): " << std::strerror(errno);

    const ConverterRun run = run_converter(convert_to(null));

    EXPECT_EQ(run.status, 0) << run.err;
    const struct stat st = status_of(null);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"null"});
}

TEST(OutputKinds, FullDeviceReportsItsError)
{
    Scratch scratch;
    const std::string full = scratch.file("full");
    if (!make_device(full, 7))
        GTEST_SKIP() << "no device nodes here (needs root): " << std::strerror(errno);

    const ConverterRun run = run_converter(convert_to(full));

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talvex-katalog: cannot write " + full + ": No space left on device\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(S_ISCHR(status_of(full).st_mode));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"full"});
}

TEST(OutputKinds, SignalMaskAndHandlersStayAsTheyWere)
{
    // Whether the write succeeds or fails before its temporary file exists,
    // the converter leaves the signals as it found them.
    Scratch scratch;
    for (const std::string& out : {scratch.file("a.dat"), scratch.file("missing/a.dat")}) {
        sigset_t before, after;
        ::sigprocmask(SIG_SETMASK, nullptr, &before);
        struct sigaction handler_before {}, handler_after {};
        ::sigaction(SIGTERM, nullptr, &handler_before);
        run_converter(convert_to(out));
        ::sigprocmask(SIG_SETMASK, nullptr, &after);
        ::sigaction(SIGTERM, nullptr, &handler_after);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            EXPECT_EQ(sigismember(&after, s), sigismember(&before, s)) << out << " " << s;
        EXPECT_EQ(handler_after.sa_handler, handler_before.sa_handler) << out;
    }
}

// The converter as a separate process, stopped by its test hook once the
// temporary file is written and before it is synced; then a signal.
class SignalDuringWrite : public testing::TestWithParam<int> {};

TEST_P(SignalDuringWrite, RemovesTheTemporaryFile)
{
    const int signal_number = GetParam();
    Scratch scratch;
    const std::string out = scratch.file("out.dat");
    write_bytes(out, old_text);
    const std::vector<std::string> arguments = convert_to(out);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // As from a shell: the signals neither ignored nor blocked (the
        // blocked set is inherited, and other tests may leave one).
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            ::signal(s, SIG_DFL);
        std::vector<char*> argv = {const_cast<char*>(TALVEX_KATALOG_PROGRAM)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);  // read-only use of the machine's /dev
        ::dup2(null, STDOUT_FILENO);
        ::setenv("TALVEX_KATALOG_STOP_BEFORE_SYNC", "1", 1);
        ::execv(TALVEX_KATALOG_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;

    // Stopped with the whole text in the temporary file beside the output.
    std::vector<std::string> files = scratch.files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "out.dat");
    EXPECT_EQ(files[1].substr(0, 8), "out.dat.");
    EXPECT_EQ(read_bytes(scratch.file(files[1])), read_bytes(fixture("mini_stars.expected")));

    ASSERT_EQ(::kill(pid, signal_number), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal_number);
    }
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"out.dat"});
    EXPECT_EQ(read_bytes(out), old_text);
}

TEST(SignalDuringWrite, WithoutASignalTheHookOnlyPauses)
{
    // The same stop, continued without a signal: the output is written.
    Scratch scratch;
    const std::string out = scratch.file("out.dat");
    const std::vector<std::string> arguments = convert_to(out);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv = {const_cast<char*>(TALVEX_KATALOG_PROGRAM)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::setenv("TALVEX_KATALOG_STOP_BEFORE_SYNC", "1", 1);
        ::execv(TALVEX_KATALOG_PROGRAM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(read_bytes(out), read_bytes(fixture("mini_stars.expected")));
    EXPECT_EQ(scratch.files(), std::vector<std::string>{"out.dat"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWrite, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

}  // namespace
