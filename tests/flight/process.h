// Running the real program as a process for whole-program tests: in a
// scratch directory, with piped keys, a chosen environment and a time limit.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/scratch.h"

namespace flight {

using test_support::Scratch;

struct Launch {
    std::string program;     // path of the executable
    std::vector<std::string> arguments;
    std::string directory;   // where it runs
    std::string keys;        // its standard input, then end of input
    bool keep_input_open = false;  // the pipe stays open until the process ends
    // Standard descriptors (0, 1, 2) closed when it starts, as a shell's
    // <&-, >&- and 2>&- leave them; its output or errors are then "".
    std::vector<int> closed;
    // Variables set (or, with an empty value and unset = true, removed) on
    // top of this process's environment.
    struct Variable {
        std::string name, value;
        bool unset = false;
    };
    std::vector<Variable> environment;
};

struct Outcome {
    int status = -1;        // exit status; -1 when killed or not started
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false;
    std::string output;     // standard output
    std::string errors;     // standard error
};

// A program started in the background.
class Running {
public:
    explicit Running(const Launch& launch);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether it has ended (collects its status if so).
    bool ended();
    // Types more keys into the pipe kept open (keep_input_open).
    bool type(const std::string& keys);
    // Waits up to timeout_ms for the end, then kills it; returns the outcome.
    Outcome wait(int timeout_ms);

private:
    pid_t pid_ = -1;
    int input_ = -1;  // write end of the key pipe, while kept open
    std::string output_path_, errors_path_;
    bool collected_ = false;
    int wait_status_ = 0;
};

// Runs to the end (killed after timeout_ms).
Outcome run(const Launch& launch, int timeout_ms);

// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> list_directory(const std::string& path);

std::string read_file(const std::string& path);

// The frames written whole into a TALVEX_RECORD directory (a frame being
// written has a hidden name).
int frames_recorded(const std::string& dir);

// The file of frame n (from 1) in a TALVEX_RECORD directory.
std::string recorded_frame(const std::string& dir, int n);

// Waits up to timeout_ms until dir holds count frames; false when it does
// not, or at once when running (if given) has ended.
bool wait_for_frames(const std::string& dir, int count, int timeout_ms, Running* running = nullptr);

// Milliseconds of sleep.
void pause_ms(int ms);

}  // namespace flight
