/*
 * Lets Ctrl+C or one part's failure stop a whole query, and shows progress meanwhile. A signal or
 * part_failed sets a process-wide flag, which working code must poll through tap_stopping() to
 * notice. The parts report through the atomics of their TapPartStatus, which line_now gathers for
 * the status line. Since the flags and the saved signal actions are shared by the process, two
 * TapRuns must not overlap.
 */
#include "katalog/tap/tap_run.h"

#include <signal.h>

#include <array>
#include <cstdio>
#include <mutex>

namespace katalog {

namespace {

// Cleared only when a TapRun is made, so tap_interrupted() still answers after stop().
std::atomic<bool> interrupted{false};
// What SIGINT and SIGTERM did before the run (one run at a time).
struct sigaction old_int {}, old_term {};
// Set with failure_mutex held, after first_failure is written; tap_stopping reads it without the
// lock.
std::atomic<bool> failed{false};
std::mutex failure_mutex;
std::string first_failure;

void on_signal(int) { interrupted.store(true); }

}  // namespace

bool tap_interrupted() { return interrupted.load(); }

bool tap_stopping() { return interrupted.load() || failed.load(); }

std::string tap_stop_reason()
{
    return interrupted.load() ? "interrupted" : "stopped: another part of the query failed";
}

void TapRun::part_failed(const std::string& message)
{
    // Ctrl+C alone therefore leaves failure() empty, and tap_interrupted() has to be asked as
    // well.
    if (message == tap_stop_reason())
        return;  // a part that stopped for another's failure (or Ctrl+C)
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failed.load()) {
        first_failure = message;
        failed.store(true);
    }
}

std::string TapRun::failure() const
{
    std::lock_guard<std::mutex> lock(failure_mutex);
    return failed.load() ? first_failure : std::string();
}

TapRun::TapRun(int fd, int parts)
{
    for (int p = 0; p < parts; p++)
        parts_.push_back(std::make_unique<TapPartStatus>());
    // Cleared before the handlers go in, so that a signal arriving from then on is not lost.
    interrupted.store(false);
    {
        std::lock_guard<std::mutex> lock(failure_mutex);
        failed.store(false);
        first_failure.clear();
    }
    // A signal ignored when the converter started (as a shell ignores
    // SIGINT for a command run in the background) stays ignored.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    signals_taken_ = ::sigaction(SIGINT, nullptr, &old_int) == 0 &&
                     ::sigaction(SIGTERM, nullptr, &old_term) == 0;
    if (signals_taken_) {
        if (old_int.sa_handler != SIG_IGN)
            ::sigaction(SIGINT, &action, nullptr);
        if (old_term.sa_handler != SIG_IGN)
            ::sigaction(SIGTERM, &action, nullptr);
    }
    // Comes last because the line's thread may call line_now at once, which walks parts_.
    line_.emplace(fd, [this](double seconds) { return line_now(seconds); });
}

TapRun::~TapRun() { stop(); }

int TapRun::jobs() const
{
    int n = 0;
    for (const auto& p : parts_)
        n += p->job.load() ? 1 : 0;
    return n;
}

void TapRun::stop()
{
    if (line_)
        line_->stop();
    if (signals_taken_) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGTERM, &old_term, nullptr);
        // Keeps a second stop(), such as the destructor's, from overwriting handlers set since the
        // first.
        signals_taken_ = false;
    }
}

std::string TapRun::line(const std::vector<TapPhase>& phases, long rows, double seconds)
{
    // Indexed by TapPhase's value, so the order must be the enum's.
    constexpr std::array<const char*, 6> names = {"starting", "queued", "executing",
                                                  "reading", "done", "failed"};
    std::array<int, 6> counts{};
    bool reading = false;
    for (const TapPhase p : phases) {
        counts[size_t(p)]++;
        reading = reading || p == TapPhase::reading || p == TapPhase::done;
    }
    std::string text = "TAP: ";
    if (phases.size() == 1) {
        text += std::string("the query is ") + names[size_t(phases[0])];
    } else {
        // Phases executing, reading, reading with 1200 rows after 12 seconds give "TAP: 3 jobs: 1
        // executing, 2 reading; 1200 rows read (12 s)".
        text += std::to_string(phases.size()) + " jobs:";
        bool first = true;
        for (size_t i = 0; i < names.size(); i++)
            if (counts[i] > 0) {
                text += std::string(first ? " " : ", ") + std::to_string(counts[i]) + " " + names[i];
                first = false;
            }
    }
    if (reading)
        text += "; " + std::to_string(rows) + " rows read";
    char time[32];
    std::snprintf(time, sizeof time, " (%.0f s)", seconds);
    return text + time;
}

std::string TapRun::line_now(double seconds) const
{
    // Each atomic is loaded separately, so phases and rows may be from slightly different moments,
    // which is enough for a display.
    std::vector<TapPhase> phases;
    long rows = 0;
    for (const auto& p : parts_) {
        phases.push_back(p->phase.load());
        rows += p->rows.load();
    }
    return line(phases, rows, seconds);
}

}  // namespace katalog
