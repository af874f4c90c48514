#pragma once

// The service's HTTP server: cpp-httplib's routing and replies, with connections handled here, so that
//  - a "Range" field the library cannot parse is ignored, as HTTP allows (the library would answer 416 before
//    any route sees the request): every request reaches the routes with the field renamed to
//    "X-Requested-Range", and the file routes read it themselves;
//  - a client that sends its request head slowly is cut off after a bound, so that a few slow clients
//    cannot hold the worker threads that normal requests need;
//  - the port is never shared with another process (no SO_REUSEPORT), and the listen backlog is large.

#include <httplib.h>

#include <string>

namespace catsvc {

class HttpServer : public httplib::Server {
public:
    // The field the file routes read in place of "Range".
    static constexpr const char* kRangeField = "X-Requested-Range";
    static constexpr int kBacklog = 128;

    // A client that sends nothing for readTimeoutSeconds is cut off, and so is one whose request head is not
    // complete within twice that.
    explicit HttpServer(int readTimeoutSeconds);

    // Binds host:port (0: an ephemeral port) and sets the backlog; the port, or -1 with the reason in error
    // ("port 8808 is in use").
    int bind(const std::string& host, int port, std::string& error);

private:
    bool process_and_close_socket(socket_t sock) override;

    int m_headTimeoutMs;
};

} // namespace catsvc
