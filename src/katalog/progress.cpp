/*
 * Puts together the progress line's text from counters that change while the input is read. The
 * constructor hands line_ a callback that loads them and passes them to line(), which is static
 * and depends on its arguments alone.
 */
#include "katalog/progress.h"

#include <cstdio>

namespace katalog {

namespace {

std::string bytes_text(double bytes)
{
    char buffer[32];
    if (bytes >= 1e9)
        std::snprintf(buffer, sizeof buffer, "%.2f GB", bytes / 1e9);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", bytes / 1e6);
    return buffer;
}

}  // namespace

// The callback holds a reference, so counts must outlive line_.
Progress::Progress(int fd, const ProgressCounts& counts, uint64_t total_bytes, int total_files)
    : line_(fd, [&counts, total_bytes, total_files](double seconds) {
          return line(counts.bytes.load(std::memory_order_relaxed), total_bytes,
                      counts.files.load(std::memory_order_relaxed), total_files, seconds);
      })
{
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
    // Left out for a total of 0, and once bytes reach the total, where the unsigned subtraction
    // could wrap. With 1 GB of 10.5 GB read in 10 s, the other 9.5 GB at 100 MB/s take 95 s, shown
    // as 1:35.
    if (total_bytes > bytes && rate > 0) {
        const long left = long((double(total_bytes - bytes) / rate) + 0.5);
        std::snprintf(buffer, sizeof buffer, ", %ld:%02ld left", left / 60, left % 60);
        text += buffer;
    }
    return text;
}

}  // namespace katalog
