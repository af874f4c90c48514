#pragma once

// ProviderServer: what both stand-in providers share: an HTTP server on loopback (an ephemeral port unless
// one is given) on its own threads, and the record of every request it received, for tests to read.
// Every operation may be called from any thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
} // namespace httplib

namespace oauthsvc {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string query; // as sent, without "?"
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    bool signatureGood {false}; // OAuth 1.0 calls: the provider's own check passed
};

class ProviderServer {
public:
    ProviderServer(std::string host, int port);
    virtual ~ProviderServer();
    ProviderServer(const ProviderServer&) = delete;
    ProviderServer& operator=(const ProviderServer&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    int port() const { return m_port; }
    std::string baseAddress() const;

    // Every request to that path, oldest first (every path for "").
    std::vector<SeenRequest> requests(const std::string& path = {}) const;
    std::optional<SeenRequest> lastRequest(const std::string& path) const;
    int hits(const std::string& path) const;
    void resetRequests();
    // Answers that path with the status (and an empty body) from now on; 0 clears it.
    void setFailure(const std::string& path, int status);

protected:
    virtual void route(httplib::Server& server) = 0;
    // Records the request; returns the status the test asked that path to fail with, or 0.
    int record(const httplib::Request& request, bool signatureGood = false);

    mutable std::mutex m_mutex;

private:
    std::string m_host;
    int m_requestedPort;
    int m_port {0};
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    bool m_running {false};
    std::vector<SeenRequest> m_seen;
    std::map<std::string, int> m_failures;
};

SeenRequest seen(const httplib::Request& request);

// The content types the providers answer with.
inline constexpr const char* kHtml = "text/html; charset=utf-8";
inline constexpr const char* kJson = "application/json; charset=utf-8";
// Text put into a page or an attribute: "&", "<", ">" and '"' escaped.
std::string escapeHtml(std::string_view text);

} // namespace oauthsvc
