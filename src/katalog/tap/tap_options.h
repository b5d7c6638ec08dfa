// The converter's TAP options: which service to ask, what, and how.
#pragma once

#include <string>

namespace katalog {

// The Gaia archive's TAP service (--gaia).
constexpr const char* gaia_tap_url = "https://gea.esac.esa.int/tap-server/tap";

// How the query runs: synchronously (one request answered with the result)
// or as an asynchronous job (UWS: created, run, polled, fetched, deleted);
// automatic takes the synchronous way for the default query of at most
// most_sync_rows rows, else a job.
enum class TapMode { automatic, sync, async };
constexpr int most_sync_rows = 2000;

// The most --parts taken: each is a job of its own on the service at once.
constexpr int most_tap_parts = 16;

struct TapOptions {
    std::string url;   // the service's base address; empty: no TAP query
    std::string adql;  // the query; empty: the default (see adql.h)
    TapMode mode = TapMode::automatic;
    int parts = 1;     // the default query split into source_id ranges
    bool given() const { return !url.empty(); }
};

// Takes the TAP option at argv[a] (and its value, moving a past it): 1 when
// taken, 0 when argv[a] is no TAP option, -1 with a message in error when its
// value is bad.
int parse_tap_option(int argc, const char* const* argv, int& a, TapOptions& tap,
                     std::string& error);

// False with a message when the TAP options do not go together.
bool check_tap_options(const TapOptions& tap, std::string& error);

// The TAP part of --help.
std::string tap_usage_text();

}  // namespace katalog
