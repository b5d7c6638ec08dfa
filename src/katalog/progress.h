// The progress line: while the converter reads, and only when standard
// error is a terminal, a line there tells the bytes and files done, the
// rate and the time left, rewritten in place at most four times a second
// and cleared at the end. Nothing is written when standard error is a file
// or a pipe.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "katalog/status_line.h"

namespace katalog {

struct ProgressCounts {
    std::atomic<uint64_t> bytes{0};  // of the input files, as stored (compressed)
    std::atomic<int> files{0};       // files read to their end
};

class Progress {
public:
    // Starts the line's thread when fd is a terminal.
    Progress(int fd, const ProgressCounts& counts, uint64_t total_bytes, int total_files);

    // Ends the line's thread and clears the line, if one was written.
    void stop() { line_.stop(); }

    // The line for these figures (without its "\r" and clearing).
    static std::string line(uint64_t bytes, uint64_t total_bytes, int files, int total_files,
                            double seconds);

private:
    StatusLine line_;
};

}  // namespace katalog
