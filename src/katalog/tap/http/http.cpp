/*
 * Carries HTTP requests through libcurl in two ways that share the options set by configure.
 * http_fetch blocks until the transfer ends and gathers the reply in memory; HttpStream drives its
 * transfer step by step from inside read, so nothing moves between two reads. In both, libcurl's
 * callbacks hand header lines to take_header and body bytes to a string, and finish_reply adds the
 * status and the final address. A stream is started once and then read until got is 0 or read
 * fails. A stop by Ctrl+C comes in through on_progress or through read's own loop, and both end in
 * tap_stop_reason's text.
 */
#include "katalog/tap/http/http.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "katalog/tap/tap_run.h"

namespace katalog {

namespace {

constexpr long connect_seconds = 30;
// A transfer that moves less than a byte a second for this long has stalled
// (a synchronous query may think for minutes before its first byte).
constexpr long stall_seconds = 600;
// The stream's buffer: the transfer pauses while this much waits unread.
constexpr size_t stream_buffer_bytes = size_t(1) << 20;

void global_init()
{
    // curl_global_init must have run before any other libcurl call and must not race with itself,
    // so the first request on whichever thread does it and the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. In
// http_fetch this is the only way a stop reaches a running request.
int on_progress(void* interruptible, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return interruptible && tap_stopping() ? 1 : 0;
}

// Joins the fields as name=value with "&" between them: REQUEST, doQuery and LANG, ADQL give
// "REQUEST=doQuery&LANG=ADQL". Only the values are escaped, so a name must consist of characters
// that need no escaping.
std::string encoded_form(CURL* easy, const FormFields& form)
{
    std::string text;
    for (const auto& [name, value] : form) {
        char* escaped = curl_easy_escape(easy, value.data(), int(value.size()));
        text += (text.empty() ? "" : "&") + name + "=" + (escaped ? escaped : "");
        curl_free(escaped);
    }
    return text;
}

// The settings every request shares. form must outlive the transfer.
void configure(CURL* easy, const HttpRequest& request, const std::string& form, char* error_buffer)
{
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have a list of their own in libcurl, whose default also admits FTP; a redirect
    // elsewhere then fails with CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connect_seconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    // This limit counts the whole transfer, body included, so it would also cut a long result that
    // is still arriving; at 0 only the stall limit applies.
    if (request.timeout_seconds > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "talvex-katalog");
    // Keeps libcurl from using signals for its time-outs, which does not go together with
    // transfers on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl calls the progress function only when progress is switched on, which this 0 does.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    // The pointer serves as a flag only: on_progress tests it for null and never uses the handle.
    // Null lets a request such as a job's deletion go on after Ctrl+C.
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.interruptible ? easy : nullptr);
    if (request.method == "POST") {
        // libcurl keeps this pointer and makes no copy of the text, which is why the caller must
        // hold form until the transfer is over.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(form.size()));
    } else if (request.method == "DELETE") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
        // Its answer leads to the job list: followed, the DELETE would go
        // there too.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
}

// Why a transfer failed, in the user's words.
std::string transfer_error(CURLcode code, const char* detail, const std::string& url)
{
    struct Cause {
        CURLcode code;
        const char* what;
    };
    static constexpr std::array<Cause, 16> causes = {{
        {CURLE_COULDNT_RESOLVE_HOST, "cannot find the host (DNS; no network?)"},
        {CURLE_COULDNT_RESOLVE_PROXY, "cannot find the proxy's host (DNS)"},
        {CURLE_COULDNT_CONNECT, "cannot connect (no network, or no service there?)"},
        {CURLE_OPERATION_TIMEDOUT, "timed out"},
        {CURLE_SSL_CONNECT_ERROR, "the TLS connection failed"},
        {CURLE_PEER_FAILED_VERIFICATION, "the server's TLS certificate is not trusted"},
        {CURLE_SSL_CERTPROBLEM, "TLS certificate problem"},
        {CURLE_SSL_CACERT_BADFILE, "cannot read the trusted TLS certificates"},
        {CURLE_PARTIAL_FILE, "the transfer was cut short"},
        {CURLE_RECV_ERROR, "the transfer was cut short"},
        {CURLE_GOT_NOTHING, "the server closed the connection without a reply"},
        {CURLE_SEND_ERROR, "the connection broke while sending"},
        {CURLE_TOO_MANY_REDIRECTS, "too many redirects"},
        {CURLE_UNSUPPORTED_PROTOCOL, "a redirect led to an address that is not http or https"},
        {CURLE_BAD_CONTENT_ENCODING, "the compressed reply is damaged"},
        {CURLE_HTTP2_STREAM, "the transfer was cut short (HTTP/2 stream)"},
    }};
    // on_progress aborts only when a stop was asked for, so the stop's reason replaces any account
    // of a network failure.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return tap_stop_reason();
    // A code that is not in the table keeps libcurl's own description.
    std::string what = curl_easy_strerror(code);
    for (const Cause& c : causes)
        if (c.code == code)
            what = c.what;
    std::string text = url + ": " + what;
    if (detail && *detail) {
        std::string d = detail;
        while (!d.empty() && (d.back() == '\n' || d.back() == '\r'))
            d.pop_back();
        text += " (" + d + ")";
    }
    return text;
}

// Keeps a reply's status line and content type as its headers come.
void take_header(HttpReply& reply, std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Each reply in a chain of redirects begins with its own status line, so the last one stays.
    // The content type is cleared with it, or a final reply that sends none would keep the
    // redirect's.
    if (line.substr(0, 5) == "HTTP/") {
        reply.status_line = std::string(line);
        reply.content_type.clear();  // a new reply (after a redirect)
        return;
    }
    constexpr std::string_view name = "content-type:";
    if (line.size() > name.size()) {
        std::string head(line.substr(0, name.size()));
        // Header names are compared in lower case, as HTTP ignores their case: "Content-Type:
        // text/csv" gives "text/csv". The cast to unsigned char is needed because std::tolower is
        // undefined for negative values.
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (head == name) {
            std::string_view value = line.substr(name.size());
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            reply.content_type = std::string(value);
        }
    }
}

// Needs a live handle: the address libcurl returns belongs to the handle, so it is copied into the
// reply here.
void finish_reply(CURL* easy, HttpReply& reply)
{
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        reply.url = url;
}

struct Collected {
    HttpReply* reply;
};

size_t collect_body(char* data, size_t one, size_t count, void* out)
{
    HttpReply& reply = *static_cast<Collected*>(out)->reply;
    const size_t n = one * count;
    // Appends only what still fits: with 1048570 bytes held and 100 arriving, 6 are kept. The full
    // n is returned all the same, since libcurl takes a smaller count as a write error and would
    // fail the transfer.
    reply.body.append(data, std::min(n, most_reply_bytes - std::min(most_reply_bytes, reply.body.size())));
    return n;
}

size_t collect_header(char* data, size_t one, size_t count, void* out)
{
    take_header(*static_cast<Collected*>(out)->reply, std::string_view(data, one * count));
    return one * count;
}

}  // namespace

bool http_fetch(const HttpRequest& request, HttpReply& reply, std::string& error)
{
    global_init();
    reply = HttpReply{};
    CURL* easy = curl_easy_init();
    if (!easy) {
        error = "cannot start libcurl";
        return false;
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string form = encoded_form(easy, request.form);
    configure(easy, request, form, error_buffer);
    Collected collected{&reply};
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collected);
    const CURLcode code = curl_easy_perform(easy);
    // Must come before the cleanup, which frees what finish_reply reads. It also runs after a
    // failed transfer, so the reply then holds whatever was learnt.
    finish_reply(easy, reply);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) {
        error = transfer_error(code, error_buffer, request.url);
        return false;
    }
    return true;
}

std::string status_text(const HttpReply& reply)
{
    // "HTTP/1.1 404 Not Found": the reason after the code, when given.
    std::string text = "HTTP " + std::to_string(reply.status);
    const size_t code = reply.status_line.find(' ');
    // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 bound the code, and the reason starts at
    // 13. "HTTP/2 404" has no second space, so only the number is given.
    const size_t reason = code == std::string::npos ? code : reply.status_line.find(' ', code + 1);
    if (reason != std::string::npos && reason + 1 < reply.status_line.size())
        text += " " + reply.status_line.substr(reason + 1);
    return text;
}

// The easy handle leaves the multi handle before either is freed, the order libcurl asks for. The
// null tests cover a stream never started or one whose start failed.
HttpStream::~HttpStream()
{
    if (multi_ && easy_)
        curl_multi_remove_handle(multi_, easy_);
    if (easy_)
        curl_easy_cleanup(easy_);
    if (multi_)
        curl_multi_cleanup(multi_);
}

bool HttpStream::start(const HttpRequest& request, std::string& error)
{
    global_init();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) {
        error = "cannot start libcurl";
        return false;
    }
    // The transfer runs later, inside read, so the address, the form and the error buffer have to
    // live in the object and not in this function. The callbacks hold this as well, so the object
    // must stay where it is.
    url_ = request.url;
    form_ = encoded_form(easy_, request.form);
    configure(easy_, request, form_, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        error = "cannot start libcurl";
        return false;
    }
    return true;
}

size_t HttpStream::on_data(char* data, size_t one, size_t count, void* self)
{
    HttpStream& s = *static_cast<HttpStream*>(self);
    // The test is made before appending, so the buffer can pass the limit by one block. A pause
    // takes none of the block: libcurl keeps it and offers it again.
    if (s.pending_.size() - s.taken_ >= stream_buffer_bytes) {
        s.paused_ = true;  // given again when the transfer goes on
        return CURL_WRITEFUNC_PAUSE;
    }
    // Bytes already read are dropped only once all are taken, which avoids moving the rest forward
    // at each read.
    if (s.taken_ == s.pending_.size()) {
        s.pending_.clear();
        s.taken_ = 0;
    }
    // By the first body bytes the final reply's headers are in, so its status can be seen before
    // the transfer ends.
    if (s.reply_.status == 0)
        finish_reply(s.easy_, s.reply_);
    s.pending_.append(data, one * count);
    return one * count;
}

size_t HttpStream::on_header(char* data, size_t one, size_t count, void* self)
{
    take_header(static_cast<HttpStream*>(self)->reply_, std::string_view(data, one * count));
    return one * count;
}

// Hands out waiting bytes first and only then looks at how the transfer ended, so what arrived
// before a failure still reaches the caller. As got 0 means the end, size must be above 0.
bool HttpStream::read(char* buffer, size_t size, size_t& got, std::string& error)
{
    got = 0;
    for (;;) {
        if (taken_ < pending_.size()) {
            got = std::min(size, pending_.size() - taken_);
            std::memcpy(buffer, pending_.data() + taken_, got);
            taken_ += got;
            return true;
        }
        if (finished_) {
            if (result_ != CURLE_OK) {
                error = transfer_error(result_, error_buffer_, url_);
                return false;
            }
            return true;
        }
        if (paused_) {
            // Cleared before the call, because curl_easy_pause may run on_data at once, and that
            // may pause again.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                finished_ = true;
                result_ = message->data.result;
                finish_reply(easy_, reply_);
            }
        // Waits for network activity only when there is nothing to hand out, and for at most 100
        // ms, so that the stop test below is reached about ten times a second on a silent
        // connection.
        if (!finished_ && taken_ == pending_.size() && !paused_)
            curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
        if (tap_stopping() && !finished_) {
            error = tap_stop_reason();
            return false;
        }
    }
}

}  // namespace katalog
