// A status line on a terminal: while a long step runs, and only when its fd
// is a terminal, a thread of its own rewrites one line there in place four
// times a second, and the line is cleared at the end. Nothing is written
// when the fd is a file or a pipe.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace katalog {

class StatusLine {
public:
    // The line's text for the seconds since the start (without "\r" and
    // clearing); called on the line's thread.
    using Text = std::function<std::string(double seconds)>;

    // Starts the line's thread when fd is a terminal.
    StatusLine(int fd, Text text);
    ~StatusLine();  // stop()
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Ends the line's thread and clears the line, if one was written.
    void stop();

private:
    void run();

    int fd_;
    Text text_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool written_ = false;
    std::thread thread_;
};

}  // namespace katalog
