#pragma once

// fnd::URLResponse, what a URLConnection reports once the final response's header has arrived, and
// fnd::URLError, why a connection failed. Any status is a response (a 404 too): what counts as a failure
// is the caller's decision.

#include "foundation/URLRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

struct URLResponse {
    int statusCode {0};
    HTTPHeaders headers;
    // "Content-Length", or -1 when the response does not say.
    std::int64_t expectedContentLength {-1};
    // The address that answered (after redirects).
    std::string url;

    std::optional<std::string> header(std::string_view name) const { return headers.value(name); }
};

struct URLError {
    // The phone's URL error codes, so that callers comparing them keep working.
    enum Code : int {
        Unknown = -1,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        BadServerResponse = -1011,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
    };

    int code {Unknown};
    std::string description;
};

} // namespace fnd
