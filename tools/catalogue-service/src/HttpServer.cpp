#include "HttpServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace catsvc {

namespace {

using Clock = std::chrono::steady_clock;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i]))
            != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The value of a field in a request head, trimmed; empty when absent.
std::string fieldValue(std::string_view head, std::string_view name)
{
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        std::string_view line = head.substr(at, head.find("\r\n", at) - at);
        if (startsWithIgnoringCase(line, name) && line.size() > name.size() && line[name.size()] == ':') {
            line.remove_prefix(name.size() + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.remove_suffix(1);
            return std::string(line);
        }
    }
    return {};
}

// A connection's bytes as the library reads them, with each request head's "Range" field renamed. Request
// boundaries are followed through "Content-Length"; a request with another body framing ends the
// rewriting for the rest of the connection (this service's clients send none).
class RequestStream : public httplib::Stream {
public:
    RequestStream(int fd, int readTimeoutMs, int writeTimeoutMs, int headTimeoutMs)
        : m_fd(fd)
        , m_readTimeoutMs(readTimeoutMs)
        , m_writeTimeoutMs(writeTimeoutMs)
        , m_headTimeoutMs(headTimeoutMs)
    {
    }

    bool is_readable() const override
    {
        return !m_ready.empty() || !m_raw.empty() || waitFor(POLLIN, m_readTimeoutMs);
    }
    bool is_writable() const override { return waitFor(POLLOUT, m_writeTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_ready.empty() && !fill())
            return -1;
        const std::size_t n = std::min(size, m_ready.size() - m_readyAt);
        std::memcpy(ptr, m_ready.data() + m_readyAt, n);
        m_readyAt += n;
        if (m_readyAt == m_ready.size()) {
            m_ready.clear();
            m_readyAt = 0;
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return m_fd; }

    // Whether a next request begins within the time (false also when the peer closed).
    bool nextRequestWithin(int timeoutMs)
    {
        return !m_ready.empty() || !m_raw.empty() || waitFor(POLLIN, timeoutMs);
    }

private:
    enum class State { Head, Body, Raw };

    bool waitFor(short events, int timeoutMs) const
    {
        pollfd entry {m_fd, events, 0};
        return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & events);
    }

    // Appends what the socket has (after waiting up to the time); false on end, error or time-out.
    bool receive(int timeoutMs)
    {
        if (!waitFor(POLLIN, timeoutMs))
            return false;
        char buffer[16 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        m_raw.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Moves the next bytes to m_ready; false when none will come.
    bool fill()
    {
        if (m_state == State::Head)
            return fillHead();
        if (m_raw.empty() && !receive(m_readTimeoutMs))
            return false;
        std::size_t n = m_raw.size();
        if (m_state == State::Body) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_bodyLeft));
            m_bodyLeft -= n;
            if (m_bodyLeft == 0)
                m_state = State::Head;
        }
        m_ready.assign(m_raw, 0, n);
        m_raw.erase(0, n);
        return n > 0 || fill();
    }

    bool fillHead()
    {
        constexpr std::size_t kMaxHead = 64 * 1024;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_headTimeoutMs);
        std::size_t end;
        while ((end = m_raw.find("\r\n\r\n")) == std::string::npos) {
            if (m_raw.size() > kMaxHead) {
                m_state = State::Raw; // the library refuses it
                return fill();
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !receive(static_cast<int>(std::min<long long>(left, m_readTimeoutMs))))
                return false;
        }
        std::string head = m_raw.substr(0, end + 4);
        m_raw.erase(0, end + 4);
        std::string rewritten;
        rewritten.reserve(head.size() + 16);
        std::size_t at = 0;
        while (at < head.size()) {
            std::size_t lineEnd = head.find("\r\n", at);
            lineEnd = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            std::string_view line(head.data() + at, lineEnd - at);
            if (at > 0 && startsWithIgnoringCase(line, "range:"))
                rewritten.append(HttpServer::kRangeField).append(line.substr(5));
            else
                rewritten.append(line);
            at = lineEnd;
        }
        m_ready = std::move(rewritten);
        m_readyAt = 0;
        if (!fieldValue(head, "Transfer-Encoding").empty()) {
            m_state = State::Raw;
        } else {
            const std::string length = fieldValue(head, "Content-Length");
            m_bodyLeft = 0;
            if (!length.empty() && length.size() < 19
                && std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
                m_bodyLeft = std::stoull(length);
            else if (!length.empty())
                m_state = State::Raw; // a length the library refuses
            if (m_state != State::Raw)
                m_state = m_bodyLeft > 0 ? State::Body : State::Head;
        }
        return true;
    }

    void address(bool local, std::string& ip, int& port) const
    {
        sockaddr_storage storage {};
        socklen_t length = sizeof storage;
        auto* generic = reinterpret_cast<sockaddr*>(&storage);
        if ((local ? ::getsockname(m_fd, generic, &length) : ::getpeername(m_fd, generic, &length)) != 0)
            return;
        char host[NI_MAXHOST] = {};
        char service[NI_MAXSERV] = {};
        if (::getnameinfo(
                generic, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV)
            == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    int m_fd;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    int m_headTimeoutMs;
    State m_state {State::Head};
    std::uint64_t m_bodyLeft {0};
    std::string m_raw; // received, not yet handed on
    std::string m_ready; // handed on next
    std::size_t m_readyAt {0};
};

} // namespace

HttpServer::HttpServer(int readTimeoutSeconds)
    : m_headTimeoutMs(2000 * readTimeoutSeconds)
{
    // Shares its port with nobody: SO_REUSEADDR only lets a new copy bind while old connections linger.
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Replies go out as they are written, as production servers send them: with Nagle's algorithm the
    // body's first bytes can wait for the client's delayed acknowledgement of the head, which on a kept-alive
    // connection costs a streaming client its first bytes' time.
    set_tcp_nodelay(true);
    set_read_timeout(readTimeoutSeconds);
    set_write_timeout(5);
}

int HttpServer::bind(const std::string& host, int port, std::string& error)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound > 0) {
        // The library listens with a backlog of 5; a burst of connections would be refused.
        ::listen(svr_sock_, kBacklog);
        return bound;
    }
    // Asked once more, to say why.
    int reason = 0;
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0 && found) {
        const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        reason = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        ::freeaddrinfo(found);
    }
    if (reason == EADDRINUSE)
        error = "port " + std::to_string(port) + " is in use (by another copy of the service?)";
    else
        error = "cannot listen on " + host + ":" + std::to_string(port)
            + (reason ? ": " + std::string(std::strerror(reason)) : "");
    return -1;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    const int readTimeoutMs = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    const int writeTimeoutMs = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    RequestStream stream(sock, readTimeoutMs, writeTimeoutMs, m_headTimeoutMs);
    bool closed = false;
    // The first request may take the read time-out to begin, a later one the keep-alive time-out; waited for
    // in short slices so that stop() is not held up.
    int waitMs = readTimeoutMs;
    for (std::size_t left = keep_alive_max_count_; left > 0 && !closed && is_running(); --left) {
        bool next = false;
        for (int waited = 0; waited < waitMs && is_running() && !next; waited += 100)
            next = stream.nextRequestWithin(std::min(100, waitMs - waited));
        if (!next || !process_request(stream, left == 1, closed, nullptr))
            break;
        waitMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

} // namespace catsvc
