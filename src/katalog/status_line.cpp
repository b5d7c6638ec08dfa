#include "katalog/status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "io/write_all.h"

namespace katalog {

namespace {

constexpr auto period = std::chrono::milliseconds(250);

// A line lost is no failure of the step it tells of.
void write_text(int fd, const std::string& text) { (void)pc::write_all(fd, text); }

}  // namespace

StatusLine::StatusLine(int fd, Text text) : fd_(fd), text_(std::move(text))
{
    if (::isatty(fd))
        thread_ = std::thread([this] { run(); });
}

StatusLine::~StatusLine() { stop(); }

void StatusLine::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (written_) {
        write_text(fd_, "\r\x1b[K");
        written_ = false;
    }
}

void StatusLine::run()
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_.wait_for(lock, period, [this] { return stop_; })) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string text = text_(seconds);
        // One row of the terminal: a line that wrapped would not be
        // rewritten by "\r".
        struct winsize size {};
        if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && text.size() >= size.ws_col)
            text.resize(size.ws_col - 1);
        // "\r" and the line, then clear what an older, longer line left.
        write_text(fd_, "\r" + text + "\x1b[K");
        written_ = true;
    }
}

}  // namespace katalog
