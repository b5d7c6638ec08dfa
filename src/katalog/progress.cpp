#include "katalog/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "io/write_all.h"

namespace katalog {

namespace {

constexpr auto period = std::chrono::milliseconds(250);

std::string bytes_text(double bytes)
{
    char buffer[32];
    if (bytes >= 1e9)
        std::snprintf(buffer, sizeof buffer, "%.2f GB", bytes / 1e9);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", bytes / 1e6);
    return buffer;
}

// A line lost is no failure of the conversion.
void write_text(int fd, const std::string& text) { (void)pc::write_all(fd, text); }

}  // namespace

Progress::Progress(int fd, const ProgressCounts& counts, uint64_t total_bytes, int total_files)
    : fd_(fd), counts_(counts), total_bytes_(total_bytes), total_files_(total_files)
{
    if (::isatty(fd))
        thread_ = std::thread([this] { run(); });
}

Progress::~Progress() { stop(); }

void Progress::stop()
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

std::string Progress::line(uint64_t bytes, uint64_t total_bytes, int files, int total_files,
                           double seconds)
{
    std::string text = "talvex-katalog: " + bytes_text(double(bytes));
    if (total_bytes > 0)
        text += " of " + bytes_text(double(total_bytes));
    text += ", " + std::to_string(files) + " of " + std::to_string(total_files) +
            (total_files == 1 ? " file" : " files");
    const double rate = seconds > 0 ? double(bytes) / seconds : 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ", %.0f MB/s", rate / 1e6);
    text += buffer;
    if (total_bytes > bytes && rate > 0) {
        const long left = long((double(total_bytes - bytes) / rate) + 0.5);
        std::snprintf(buffer, sizeof buffer, ", %ld:%02ld left", left / 60, left % 60);
        text += buffer;
    }
    return text;
}

void Progress::run()
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_.wait_for(lock, period, [this] { return stop_; })) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string text = line(counts_.bytes.load(std::memory_order_relaxed), total_bytes_,
                                counts_.files.load(std::memory_order_relaxed), total_files_,
                                seconds);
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
