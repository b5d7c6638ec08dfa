// A TAP query's result as an input's bytes: the query run (synchronously, or
// as a job that is deleted when the result has been read or the reading
// stops), and its CSV handed to the readers as it arrives. A reply that is no
// CSV result (an HTTP error, the service's error document) or whose header
// lacks a column the converter reads stops the reading with a message.
#pragma once

#include <memory>
#include <string>

#include "katalog/input/byte_source.h"
#include "katalog/tap/http/http.h"
#include "katalog/tap/tap_run.h"

namespace katalog {

struct TapQuery {
    std::string service;  // the base address, without /sync or /async
    FormFields params;    // REQUEST, LANG, FORMAT, QUERY, ...
    bool async = false;
    std::string name;     // for messages
    TapPartStatus* status = nullptr;  // never null
};

// Runs the query and opens its result; null with a message when it fails
// before the result starts.
std::unique_ptr<ByteSource> open_tap_result(const TapQuery& query, std::string& error);

}  // namespace katalog
