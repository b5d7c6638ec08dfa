// HTTP through libcurl, as a TAP client needs it: TLS, redirects followed
// (a POST stays a POST through 301, 302, 307 and 308; 303 turns to GET, as
// UWS means; a DELETE's are not followed), http and https only, proxies from the environment
// (http_proxy, https_proxy, no_proxy), gzip accepted, a connection time-out
// and a stall time-out, and Ctrl+C (see tap_run.h) stopping a transfer.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

namespace katalog {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    std::string method = "GET";  // GET, POST (with form) or DELETE
    FormFields form;             // sent url-encoded
    bool interruptible = true;   // false: runs to its end after Ctrl+C (the job's deletion)
    long timeout_seconds = 0;    // the whole request; 0: none (only the stall time-out)
};

inline HttpRequest get_request(const std::string& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

struct HttpReply {
    long status = 0;
    std::string status_line;   // "HTTP/1.1 404 Not Found", the last reply's
    std::string content_type;
    std::string url;           // where the last redirect led
    std::string body;          // at most most_reply_bytes
};

// The most of a reply's body kept by http_fetch: job documents and error
// documents are small.
constexpr size_t most_reply_bytes = size_t(1) << 20;

// Performs the request and keeps the reply; false with a message when no
// reply came (the host unknown, the connection refused, TLS, a time-out, a
// cut transfer, Ctrl+C). An HTTP error status is a reply.
bool http_fetch(const HttpRequest& request, HttpReply& reply, std::string& error);

// "HTTP 404 Not Found" (or "HTTP 404").
std::string status_text(const HttpReply& reply);

// A request whose reply body is read as a stream: only a bounded buffer is
// held, the transfer paused while it is full.
class HttpStream {
public:
    HttpStream() = default;
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // Starts the request; false with a message when it cannot start.
    bool start(const HttpRequest& request, std::string& error);
    // The next bytes of the body: up to size into buffer, got 0 at its end.
    // False with a message when the transfer fails (as http_fetch).
    bool read(char* buffer, size_t size, size_t& got, std::string& error);
    // What is known of the reply once its first bytes came (or it ended).
    const HttpReply& reply() { return reply_; }

private:
    static size_t on_data(char* data, size_t one, size_t count, void* self);
    static size_t on_header(char* data, size_t one, size_t count, void* self);

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    std::string url_;
    std::string form_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    HttpReply reply_;
    std::string pending_;
    size_t taken_ = 0;
    bool paused_ = false, finished_ = false;
    CURLcode result_ = CURLE_OK;
    long bytes_ = 0;
};

}  // namespace katalog
