// A run that asks a TAP service: while it lasts, Ctrl+C (SIGINT) and SIGTERM
// only set a flag, which stops the transfers and has each job deleted on the
// service before the converter ends; and on a terminal a line on standard
// error tells the jobs' phases, then the rows read.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "katalog/status_line.h"

namespace katalog {

// Whether Ctrl+C (or SIGTERM) came during the run.
bool tap_interrupted();

// Whether the parts of the query still running should stop: Ctrl+C came, or
// a part failed (its message is the run's); and why, in a message's words.
bool tap_stopping();
std::string tap_stop_reason();

// What each part of the query is doing, for the progress line.
enum class TapPhase { starting, queued, executing, reading, done, failed };

struct TapPartStatus {
    std::atomic<TapPhase> phase{TapPhase::starting};
    std::atomic<long> rows{0};  // result rows read
    std::atomic<bool> job{false};  // a job was made for it (and is deleted at the end)
};

class TapRun {
public:
    // Takes the signals, and starts the line's thread when fd is a terminal.
    TapRun(int fd, int parts);
    ~TapRun();  // stop()
    TapRun(const TapRun&) = delete;
    TapRun& operator=(const TapRun&) = delete;

    TapPartStatus& part(int p) { return *parts_[size_t(p)]; }
    // How many parts made a job on the service.
    int jobs() const;
    // A part failed with this message: the others stop. The first message
    // given is the run's.
    static void part_failed(const std::string& message);
    // The first part's failure, or empty.
    std::string failure() const;
    // Ends the line (cleared) and gives the signals back.
    void stop();

    // The line for these phases and rows (without its "\r" and clearing).
    static std::string line(const std::vector<TapPhase>& phases, long rows, double seconds);

private:
    std::string line_now(double seconds) const;

    std::vector<std::unique_ptr<TapPartStatus>> parts_;
    bool signals_taken_ = false;
    std::optional<StatusLine> line_;  // made once the signals are taken
};

}  // namespace katalog
