/*
 * Starts a program with its input on a pipe and its output in two hidden files, then collects the
 * result. The constructor forks and writes the keys, ended polls without blocking, and wait
 * enforces the time limit, reads the files and deletes them. pid_ and collected_ decide whether
 * there is still a process to kill or reap. The directory helpers watch for recorded frames while
 * such a process runs.
 */
#include "flight/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace flight {

namespace {

long long now_ms()
{
    // The monotonic clock keeps deadlines right when the system time is changed.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

Running::Running(const Launch& launch)
{
    // The number keeps the files of several runs in one directory apart. The leading dot keeps
    // them out of the count in frames_recorded.
    static int serial = 0;
    const std::string stem = launch.directory + "/.run" + std::to_string(serial++);
    output_path_ = stem + ".out";
    errors_path_ = stem + ".err";
    int keys[2];
    // Close-on-exec removes the child's spare pipe ends at exec, while the copy on descriptor 0
    // stays. A child still holding the write end would never see end of input.
    if (pipe2(keys, O_CLOEXEC) != 0)
        return;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& a : launch.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // The child: only calls that are safe after fork, then exec.
        if (chdir(launch.directory.c_str()) != 0)
            _exit(125);
        const int out = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 125 means the setup failed, 127 below that exec failed.
        if (out < 0 || err < 0)
            _exit(125);
        dup2(keys[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // Comes after the dup2 calls, which would otherwise open these descriptors again.
        for (const int fd : launch.closed)
            close(fd);
        for (const Launch::Variable& v : launch.environment) {
            if (v.unset)
                unsetenv(v.name.c_str());
            else
                setenv(v.name.c_str(), v.value.c_str(), 1);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(keys[0]);
    if (pid_ < 0) {
        close(keys[1]);
        return;
    }
    // The keys fit the pipe's buffer: written at once, whatever the child
    // does with them.
    const char* p = launch.keys.data();
    size_t left = launch.keys.size();
    // Applies to the whole process. Writing to a program that has ended then fails with EPIPE,
    // which ends the loop below and makes type return false.
    signal(SIGPIPE, SIG_IGN);
    while (left > 0) {
        const ssize_t n = ::write(keys[1], p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    if (launch.keep_input_open)
        input_ = keys[1];
    else
        close(keys[1]);
}

Running::~Running()
{
    // Once collected, the pid may belong to another process, so it must not be signalled again.
    if (pid_ > 0 && !collected_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &wait_status_, 0);
    }
    if (input_ >= 0)
        close(input_);
}

bool Running::type(const std::string& keys)
{
    return input_ >= 0 && ::write(input_, keys.data(), keys.size()) == ssize_t(keys.size());
}

bool Running::ended()
{
    // A process that never started counts as ended. A collected one must not be waited for again,
    // and its wait_status_ is kept for wait.
    if (pid_ <= 0 || collected_)
        return true;
    const pid_t r = waitpid(pid_, &wait_status_, WNOHANG);
    if (r == pid_)
        collected_ = true;
    return collected_;
}

Outcome Running::wait(int timeout_ms)
{
    Outcome o;
    if (pid_ <= 0)
        return o;
    const long long deadline = now_ms() + timeout_ms;
    while (!ended() && now_ms() < deadline)
        pause_ms(5);
    // Polls once more, so a program that ended just before the deadline is not reported as timed
    // out.
    if (!ended()) {
        o.timed_out = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &wait_status_, 0);
        collected_ = true;
    }
    if (WIFEXITED(wait_status_))
        o.status = WEXITSTATUS(wait_status_);
    else if (WIFSIGNALED(wait_status_))
        o.signal = WTERMSIG(wait_status_);
    // Closed only now, so the program saw no end of input from this pipe while it ran.
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    o.output = read_file(output_path_);
    o.errors = read_file(errors_path_);
    unlink(output_path_.c_str());
    unlink(errors_path_.c_str());
    return o;
}

Outcome run(const Launch& launch, int timeout_ms)
{
    Running r(launch);
    return r.wait(timeout_ms);
}

std::vector<std::string> list_directory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int frames_recorded(const std::string& dir)
{
    const std::vector<std::string> names = list_directory(dir);
    return int(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] != '.'; }));
}

std::string recorded_frame(const std::string& dir, int n)
{
    char name[32];
    // Frame 7 in "rec" gives "rec/000007.png".
    std::snprintf(name, sizeof name, "/%06d.png", n);
    return dir + name;
}

bool wait_for_frames(const std::string& dir, int count, int timeout_ms, Running* running)
{
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        // Frames are counted before the process is checked, so a program that ended earlier with
        // enough frames still succeeds.
        if (frames_recorded(dir) >= count)
            return true;
        if (running && running->ended())
            return false;
        pause_ms(20);
    }
    return false;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void pause_ms(int ms)
{
    struct timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    // nanosleep stores the remaining time in t, so an interrupted sleep continues instead of
    // starting over.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace flight
