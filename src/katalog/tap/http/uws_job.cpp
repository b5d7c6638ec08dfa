/*
 * Runs a query as a UWS job on the service: start creates the job and sets it running, wait polls
 * its phase until it ends, and the destructor deletes it. url_ ties these together: it is set as
 * soon as the job's address is known, and while it is not empty the object owns a job that must be
 * deleted. The requests that create and delete a job run on after Ctrl+C, and the others can be
 * interrupted.
 */
#include "katalog/tap/http/uws_job.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "katalog/tap/tap_reply.h"

namespace katalog {

namespace {

// The polls: the first soon, then each a half longer, at most this apart.
constexpr double first_poll_seconds = 0.25;
// From 0.25 s the waits grow to 0.375, 0.5625 and so on; the tenth is about 9.6 s and from the
// eleventh on they stay at 10.
constexpr double longest_poll_seconds = 10;
constexpr long deletion_seconds = 15;
// Making a job runs to its end even after Ctrl+C, so that the job made is
// known, and deleted.
constexpr long creation_seconds = 60;

// Waits, but no longer than until Ctrl+C.
void pause_for(double seconds)
{
    // Sleeps in slices of 50 ms, so a stop is noticed almost at once even in a wait of 10 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!tap_stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A phase sent as plain text may end in a newline, and wait compares it exactly. Text of nothing
// but white space gives an empty string.
std::string trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

// Anything below 400 passes. Otherwise the message is built from what, the status and the best
// explanation found: a VOTable error, then an XML message element, then an excerpt of a body that
// is neither XML nor HTML, so that a web page's markup is not shown.
bool reply_is_good(const HttpReply& reply, const std::string& what, std::string& error)
{
    if (reply.status < 400)
        return true;
    error = what + ": " + status_text(reply);
    std::string said = votable_error(reply.body);
    if (said.empty() && looks_like_xml(reply.content_type, reply.body))
        said = xml_element_text(reply.body, "message");
    if (said.empty() && !looks_like_xml(reply.content_type, reply.body) &&
        reply.content_type.find("html") == std::string::npos)
        said = reply_excerpt(reply.body);
    if (!said.empty())
        error += ": " + said;
    return false;
}

// The source is cleared explicitly because a moved-from string may keep its text, and then both
// objects would delete the job.
UwsJob::UwsJob(UwsJob&& other) noexcept : url_(std::move(other.url_)) { other.url_.clear(); }

UwsJob::~UwsJob()
{
    if (url_.empty())
        return;
    // Runs even after Ctrl+C: leaving the job would keep the service's
    // resources (and the user's quota) taken until it expires.
    HttpRequest request{url_, "DELETE", {}, false, deletion_seconds};
    HttpReply reply;
    std::string error;
    // If DELETE fails, the job is deleted by a POST of ACTION=DELETE, the other form UWS offers. A
    // redirect as DELETE's answer counts as success. With 15 s for each request the destructor can
    // block for about 30 s; a failure of the second is dropped, as a destructor has no one to
    // tell.
    if (!http_fetch(request, reply, error) || reply.status >= 400) {
        request = HttpRequest{url_, "POST", {{"ACTION", "DELETE"}}, false, deletion_seconds};
        (void)http_fetch(request, reply, error);
    }
}

bool UwsJob::start(const std::string& service, const FormFields& params, std::string& error)
{
    const std::string jobs = service + "/async";
    HttpReply reply;
    if (!http_fetch(HttpRequest{jobs, "POST", params, false, creation_seconds}, reply, error) ||
        !reply_is_good(reply, jobs + ": the job was not created", error))
        return false;
    // The service answers 303 with the job's address, which was followed;
    // else its document names the job.
    if (!reply.url.empty() && reply.url != jobs && reply.url.rfind(jobs + "?", 0) != 0) {
        // Any address other than the job list itself, with or without a query string, is taken as
        // the job's.
        url_ = reply.url;
    } else {
        const std::string id = xml_element_text(reply.body, "jobId");
        // The id becomes one path segment; with one of these characters the address built from it
        // would point to something else, and the later requests, the deletion among them, would go
        // there.
        if (id.empty() || id.find_first_of("/?#") != std::string::npos) {
            error = jobs + ": the reply names no job (" + reply_excerpt(reply.body) + ")";
            return false;
        }
        url_ = jobs + "/" + id;
    }
    // Paths such as "/phase" are appended later, and a slash left here would be doubled.
    while (!url_.empty() && url_.back() == '/')
        url_.pop_back();
    // Checked only now that url_ is set: the job exists, and the destructor can delete it.
    if (tap_stopping()) {
        error = tap_stop_reason();
        return false;
    }
    if (!http_fetch(HttpRequest{url_ + "/phase", "POST", {{"PHASE", "RUN"}}}, reply, error) ||
        !reply_is_good(reply, url_ + ": the job did not start", error))
        return false;
    return true;
}

bool UwsJob::phase(std::string& phase, std::string& error)
{
    HttpReply reply;
    if (!http_fetch(get_request(url_ + "/phase"), reply, error))
        return false;
    if (reply.status == 404 || reply.status == 410) {
        error = url_ + ": the job is gone (" + status_text(reply) +
                "): it was deleted on the service";
        // With url_ empty the destructor sends nothing.
        url_.clear();  // nothing left to delete
        return false;
    }
    if (!reply_is_good(reply, url_ + ": cannot read the job's phase", error))
        return false;
    phase = looks_like_xml(reply.content_type, reply.body) ? xml_element_text(reply.body, "phase")
                                                           : trimmed(reply.body);
    return true;
}

std::string UwsJob::failure() const
{
    HttpReply reply;
    std::string error;
    std::string said;
    // Searches only from "errorSummary" on, so a message element before it is not taken. If that
    // word is absent, find gives npos, min turns it into the body's size and the search runs on an
    // empty string.
    if (http_fetch(get_request(url_), reply, error) && reply.status < 400)
        said = xml_element_text(reply.body.substr(std::min(reply.body.size(),
                                                           reply.body.find("errorSummary"))),
                                "message");
    // The second source, asked only when the job's document gave no message. Failures of these
    // requests are ignored, since the caller already has an error to report.
    if (said.empty() && http_fetch(get_request(url_ + "/error"), reply, error) &&
        reply.status < 400)
        said = looks_like_xml(reply.content_type, reply.body) ? votable_error(reply.body)
                                                              : reply_excerpt(reply.body);
    return said.empty() ? "(the service gave no message)" : said;
}

// Has no time limit of its own: it ends with the job, with a failed poll or with Ctrl+C. After a
// failure that leaves url_ set, the job is still there until the destructor deletes it.
bool UwsJob::wait(TapPartStatus& status, const std::string& name, std::string& error)
{
    double delay = first_poll_seconds;
    for (;;) {
        std::string now;
        if (!phase(now, error))
            return false;
        if (now == "COMPLETED")
            return true;
        if (now == "ERROR") {
            error = name + ": the TAP service refused the query: " + failure();
            return false;
        }
        if (now == "ABORTED" || now == "ARCHIVED") {
            error = url_ + ": the job was " +
                    (now == "ABORTED" ? "aborted on the service"
                                      : "archived: its result is no longer kept");
            return false;
        }
        // Any phase not tested for above, such as PENDING or HELD, is shown as queued and polled
        // again.
        status.phase = now == "EXECUTING" ? TapPhase::executing : TapPhase::queued;
        pause_for(delay);
        if (tap_stopping()) {
            error = tap_stop_reason();
            return false;
        }
        delay = std::min(delay * 1.5, longest_poll_seconds);
    }
}

}  // namespace katalog
