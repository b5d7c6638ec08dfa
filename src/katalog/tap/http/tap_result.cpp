/*
 * Runs a TAP query and presents its CSV as a ByteSource. open_tap_result waits for the job, if
 * there is one, and starts the stream; the first read then examines the beginning of the reply
 * before any byte is passed on. The bytes used for that check are kept in head_ and handed out
 * first, followed by the rest straight from the stream. Progress and failures go to the part's
 * status along the way.
 */
#include "katalog/tap/http/tap_result.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "katalog/tap/http/uws_job.h"
#include "katalog/tap/tap_reply.h"

namespace katalog {

namespace {

// The columns the converter reads of a Gaia result.
constexpr std::array<const char*, 4> needed_columns = {"ra", "dec", "parallax", "phot_g_mean_mag"};

// The longest header line looked at.
constexpr size_t longest_header = 65536;

// The cast to unsigned char is needed: std::tolower is undefined for a negative char.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The column names of a CSV header line, lower case, without quotes.
std::vector<std::string> header_names(std::string_view line)
{
    // Spaces and quotes are stripped at both ends of each name: a line "RA", Dec gives ra and dec.
    // An empty line gives one empty name, not an empty list.
    std::vector<std::string> names;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    size_t at = 0;
    for (;;) {
        const size_t comma = line.find(',', at);
        std::string_view name = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
        while (!name.empty() && (name.front() == ' ' || name.front() == '"'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '"'))
            name.remove_suffix(1);
        names.push_back(lower(name));
        if (comma == std::string_view::npos)
            return names;
        at = comma + 1;
    }
}

// The reader's view of one query. It owns the job and the stream, so destroying it, at the end or
// halfway, ends the transfer and deletes the job.
class TapResult : public ByteSource {
public:
    TapResult(std::string name, TapPartStatus* status) : name_(std::move(name)), status_(status) {}

    // Declared before the stream and so destroyed after it: the transfer from the job's result is
    // closed before the job is deleted.
    UwsJob job;
    HttpStream stream;
    std::string request_url;  // what the stream asked for

    bool read(char* buffer, size_t size, size_t& got, std::string& error) override
    {
        got = 0;
        // The check waits for the first read, so opening returns without waiting for the reply,
        // and a refused query shows up as a read error.
        if (!checked_) {
            if (!check_start(error)) {
                set_phase(TapPhase::failed);
                TapRun::part_failed(error);
                return false;
            }
            checked_ = true;
        }
        // The checked bytes are handed out again from the start, header line included, so the
        // reader sees the whole result. The stream is read only when they are used up.
        if (taken_ < head_.size()) {
            got = std::min(size, head_.size() - taken_);
            std::memcpy(buffer, head_.data() + taken_, got);
            taken_ += got;
        } else if (!stream.read(buffer, size, got, error)) {
            set_phase(TapPhase::failed);
            error = cut_message(error);
            TapRun::part_failed(error);
            return false;
        }
        if (status_) {
            // Rows are counted as line ends in the bytes handed out. check_start has already taken
            // 1 off for the header, so a header and two rows, three line ends, give 2.
            status_->rows += long(std::count(buffer, buffer + got, '\n'));
            if (got == 0)
                status_->phase = TapPhase::done;
        }
        return true;
    }

private:
    void set_phase(TapPhase phase)
    {
        if (status_)
            status_->phase = phase;
    }

    std::string cut_message(const std::string& error) const
    {
        // A stop asked for by the user is passed on unchanged; a broken transfer also tells how
        // far it got.
        if (error == tap_stop_reason())
            return error;
        return error + ", after " + std::to_string(status_ ? status_->rows.load() : 0) + " rows";
    }

    // Reads up to the header's line end, and tells an error reply or a
    // header without a needed column.
    bool check_start(std::string& error)
    {
        std::vector<char> block(size_t(1) << 16);
        for (;;) {
            size_t got = 0;
            if (!stream.read(block.data(), block.size(), got, error))
                return false;
            head_.append(block.data(), got);
            const HttpReply& reply = stream.reply();
            // Enough has been read when the body ended, a line end was found or the header passed
            // longest_header, which keeps a body without line ends from being gathered whole.
            const bool complete = got == 0 || head_.find('\n') != std::string::npos ||
                                  head_.size() > longest_header;
            const bool xml = looks_like_xml(reply.content_type, head_);
            // An error document may have a line end early on, so it is read on to its end, or
            // until most_reply_bytes are held, before its message is looked for.
            if ((reply.status >= 400 || xml) && got > 0 && head_.size() < most_reply_bytes)
                continue;  // the whole document, for its message
            if (reply.status >= 400 || xml)
                return refused(reply, error);
            if (complete)
                break;
        }
        // With no line end, all that was read counts as the header, as for a result that is only a
        // header line without its newline.
        const size_t end = head_.find('\n');
        if (head_.empty()) {
            error = name_ + ": the TAP result is empty (not even a header line)";
            return false;
        }
        const std::vector<std::string> names =
            header_names(std::string_view(head_).substr(0, end == std::string::npos ? head_.size() : end));
        std::string missing;
        // Collects all the missing names, so that one message tells everything: a header of ra,dec
        // gives "parallax, phot_g_mean_mag".
        for (const char* c : needed_columns)
            if (std::find(names.begin(), names.end(), c) == names.end())
                missing += std::string(missing.empty() ? "" : ", ") + c;
        if (!missing.empty()) {
            std::string has;
            for (const std::string& n : names)
                has += (has.empty() ? "" : ", ") + n;
            error = name_ + ": the result lacks the column(s) " + missing +
                    " (the converter reads ra, dec, parallax and phot_g_mean_mag, and "
                    "parallax_over_error when there; the result's columns: " +
                    reply_excerpt(has) + ")";
            return false;
        }
        set_phase(TapPhase::reading);
        if (status_)
            status_->rows -= 1;  // the header line
        return true;
    }

    // Always returns false, with the message set. An HTTP error is told by its status, while XML
    // under a good status is either the service's error document or simply not the CSV asked for.
    bool refused(const HttpReply& reply, std::string& error)
    {
        if (reply.status >= 400) {
            // The stream's reply has no body, as the bytes went to head_, so a copy is completed
            // with them for reply_is_good to search.
            HttpReply whole = reply;
            whole.body = head_;
            reply_is_good(whole, request_url, error);
            return false;
        }
        const std::string said = votable_error(head_);
        const std::string type = reply.content_type.empty() ? "a document" : reply.content_type;
        error = said.empty() ? name_ + ": the reply is " + type +
                                   ", not the CSV result asked for (" + reply_excerpt(head_) + ")"
                             : name_ + ": the TAP service refused the query: " + said;
        return false;
    }

    std::string name_;
    TapPartStatus* status_;
    std::string head_;  // the first bytes, read to check them
    size_t taken_ = 0;
    bool checked_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> open_tap_result(const TapQuery& query, std::string& error)
{
    auto result = std::make_unique<TapResult>(query.name, query.status);
    // A synchronous query posts its parameters and gets the result as the answer. For a job this
    // request is replaced below by a plain GET of the job's result.
    HttpRequest request{query.service + "/sync", "POST", query.params};
    if (query.async) {
        query.status->job = true;
        // wait returns true only once the job has completed, so the result can be asked for after
        // it. On failure the return destroys result, and with it the job if one was made.
        if (!result->job.start(query.service, query.params, error) ||
            !result->job.wait(*query.status, query.name, error)) {
            query.status->phase = TapPhase::failed;
            TapRun::part_failed(error);
            return nullptr;
        }
        request = get_request(result->job.result_url());
    }
    result->request_url = request.url;
    if (!result->stream.start(request, error)) {
        TapRun::part_failed(error);
        return nullptr;
    }
    return result;
}

}  // namespace katalog
