// An asynchronous TAP query as a UWS job: created on the service (POST to
// its /async), run (PHASE=RUN), its phase polled with a growing delay, its
// result fetched, and deleted when done with, whatever happened: the job
// deletes itself when it goes out of scope.
#pragma once

#include <string>

#include "katalog/tap/http/http.h"
#include "katalog/tap/tap_run.h"

namespace katalog {

class UwsJob {
public:
    UwsJob() = default;
    ~UwsJob();  // deletes the job on the service
    UwsJob(UwsJob&& other) noexcept;
    UwsJob& operator=(UwsJob&&) = delete;
    UwsJob(const UwsJob&) = delete;

    // Creates the job (params as for /sync) and starts it.
    bool start(const std::string& service, const FormFields& params, std::string& error);
    // Polls until the job is done: false with a message when it ends in
    // ERROR or ABORTED, is gone from the service, or Ctrl+C came. name names
    // the query in messages.
    bool wait(TapPartStatus& status, const std::string& name, std::string& error);
    // Where its result is.
    std::string result_url() const { return url_ + "/results/result"; }
    const std::string& url() const { return url_; }

private:
    bool phase(std::string& phase, std::string& error);
    std::string failure() const;

    std::string url_;  // the job's address; empty: no job
};

// A message for a reply of status 400 or more: what, the status and the
// service's own message; false then.
bool reply_is_good(const HttpReply& reply, const std::string& what, std::string& error);

}  // namespace katalog
