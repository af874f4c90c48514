#pragma once

// support::TestServer: an HTTP server on 127.0.0.1 and an ephemeral port, on threads of its own, for the
// tests of everything that speaks HTTP. A test gives it routes; a route answers a TestReply, which may carry
// scripted faults (a length that lies, no length at all, a body that stops at a gate or is cut short). The
// server records every request, counts the requests of each route and how many handlers run at once, and
// holds handlers or bodies at named gates until the test lets them go.
//
// The easy thing to get wrong: handlers run on the server's threads. Share state with the test through the
// server (gates, counters, the requests it saw) or under a lock of the test's own. stop() (and the
// destructor) opens every gate first, so that no server thread stays blocked.

#include "foundation/ThreadSafety.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace support {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// One request as the server saw it.
struct TestRequest {
    std::string method;
    std::string path; // without the query
    std::string target; // as sent: the path and the query
    std::string body;
    HeaderFields headers; // by name, without the server's own pseudo fields
    std::vector<std::string> matches; // the route pattern's groups; matches[0] is the whole path

    // The first field of the name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    std::string headerValue(std::string_view name) const { return header(name).value_or(""); }
    std::set<std::string> headerNames() const;
};

// The faults of file servers that misread ranges (TestReply::file).
struct RangeLie {
    bool ignoreRange {false}; // 200 with the whole file whatever was asked
    std::int64_t shiftStart {0}; // the 206 starts this many bytes past the asked offset
    std::int64_t extendEnd {0}; // the 206 ends this many bytes past the asked end (the file allowing)
    std::int64_t otherSize {0}; // the Content-Range names a file this many bytes larger
};

// What a route answers, and how its body goes out.
struct TestReply {
    int status {200};
    std::string contentType {"text/plain"};
    HeaderFields headers;
    // The body: `length` bytes of `bytes` from `offset` (all of them by default), so that routes serving a
    // large file share one copy of it.
    std::shared_ptr<const std::string> bytes;
    std::size_t offset {0};
    std::optional<std::size_t> length;

    enum class Framing {
        Length, // a Content-Length
        Chunked, // chunks, no length
    };
    Framing framing {Framing::Length};
    // A Content-Length other than the body's; the connection closes where the body ends.
    std::optional<std::uint64_t> announcedLength;
    // Faults. At each offset in `holds` the body waits at the gate named `gate` (one pass each); at `cutAt`
    // the connection closes (after the hold there, if there is one). A gate opened for good closes it too.
    std::vector<std::size_t> holds;
    std::string gate {"body"};
    std::optional<std::size_t> cutAt;
    // While held, the body watches its client and gives up when it has gone (counted in disconnects()).
    bool noticeClientGone {false};

    static TestReply text(std::string body, int status = 200, std::string contentType = "text/plain");
    static TestReply bytesOf(std::shared_ptr<const std::string> bytes, std::string contentType);

    // The reply of a file server to a request: 200 with the whole file, or for a "Range: bytes=a-b" (or
    // "bytes=a-") inside the file 206 with those bytes and their Content-Range ("bytes a-b/size"), with
    // Accept-Ranges and `lastModified` when given. A lie makes the reply describe other bytes than asked.
    // (A Range header the HTTP library cannot read gets its 416 before any route sees the request.)
    static TestReply file(std::shared_ptr<const std::string> file, const TestRequest& request,
        std::string contentType, std::string lastModified = {}, RangeLie lie = {});

    std::string_view body() const;
};

// Server threads wait at a gate until the test gives passes; opened for good, it lets everyone by. Passes go
// to the waiters in the order they came, and a pass given while nobody waits is kept for the next one, so a
// test that gives one pass knows whom it lets by.
class Gate {
public:
    // False once the gate is open for good (the server is going away).
    bool pass();
    // As pass(), but gives up (false) as soon as keepWaiting() turns false; it is asked every few ms.
    bool passWhile(const std::function<bool()>& keepWaiting);
    void give(int passes = 1);
    void open();
    int waiting() const;
    // Real-time bounded wait until n threads wait at the gate.
    bool waitForWaiting(int n, double seconds = 20) const;

private:
    mutable fnd::Mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_passes RT_GUARDED_BY(m_lock) {0};
    std::deque<std::uint64_t> m_queue RT_GUARDED_BY(m_lock); // the waiters' tickets, first come first
    std::uint64_t m_nextTicket RT_GUARDED_BY(m_lock) {0};
    bool m_open RT_GUARDED_BY(m_lock) {false};
};

class TestServer {
public:
    using Handler = std::function<TestReply(const TestRequest&)>;

    // Listening when the constructor returns (isRunning() says whether it could).
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Routes, at any time. A pattern is a regular expression the whole path must match; of the routes that
    // match a request, the one added last answers. A request no route matches gets a 404.
    void route(std::string method, std::string pattern, Handler handler);
    void get(std::string pattern, Handler handler) { route("GET", std::move(pattern), std::move(handler)); }
    void post(std::string pattern, Handler handler) { route("POST", std::move(pattern), std::move(handler)); }
    // A route that always gives the same reply.
    void get(std::string pattern, TestReply reply);

    bool isRunning() const;
    // Opens every gate, then stops; idempotent.
    void stop();

    int port() const { return m_port; }
    std::string baseAddress() const; // "http://127.0.0.1:<port>"
    std::string url(std::string_view path) const { return baseAddress() + std::string(path); }

    Gate& gate(const std::string& name);
    void openGates();

    // Every request so far (or those of one path), in the order they arrived.
    std::vector<TestRequest> seen(std::string_view path = {}) const;
    std::optional<TestRequest> last(std::string_view path = {}) const;
    int requests() const;
    // Requests answered by the route of that pattern.
    int hits(std::string_view pattern) const;
    // Handlers running now, and the most that ever ran at once.
    int concurrent() const;
    int maxConcurrent() const;
    // Bodies whose client went away before their end.
    int disconnects() const;
    // Real-time bounded waits. waitForConcurrent: until n handlers have run at once (maxConcurrent()), so
    // that a waiting handler cannot miss a moment it was part of.
    bool waitForConcurrent(int n, double seconds = 20) const;
    bool waitForRequests(int n, double seconds = 20) const;
    bool waitForDisconnects(int n, double seconds = 20) const;

private:
    struct Route {
        std::string method;
        std::string pattern;
        std::regex regex;
        Handler handler;
    };
    void dispatch(const httplib::Request& request, std::string body, httplib::Response& response);
    void answer(const TestReply& reply, httplib::Response& response);
    void noteDisconnect();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port {0};

    mutable fnd::Mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Route> m_routes RT_GUARDED_BY(m_lock);
    std::map<std::string, std::unique_ptr<Gate>, std::less<>> m_gates RT_GUARDED_BY(m_lock);
    std::vector<TestRequest> m_seen RT_GUARDED_BY(m_lock);
    std::map<std::string, int, std::less<>> m_hits RT_GUARDED_BY(m_lock);
    int m_concurrent RT_GUARDED_BY(m_lock) {0};
    int m_maxConcurrent RT_GUARDED_BY(m_lock) {0};
    int m_disconnects RT_GUARDED_BY(m_lock) {0};
    bool m_stopped RT_GUARDED_BY(m_lock) {false};
};

} // namespace support
