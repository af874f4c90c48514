/*
 * Runs an HTTP server on a background thread and keeps a copy of each request that its handlers
 * hand to record. start binds first, so that the real port is known, then listens on the new
 * thread; stop ends the listening, joins the thread and only then frees the server. A derived
 * class adds its handlers in route, which start calls for each new server, and those handlers call
 * record to log the request and learn whether a test wants the path to fail. m_mutex guards the
 * log and the failure table.
 */
#include "ProviderServer.h"

#include <httplib.h>

#include <atomic>
#include <cctype>

namespace oauthsvc {

SeenRequest seen(const httplib::Request& request)
{
    SeenRequest out;
    out.method = request.method;
    out.path = request.path;
    const auto mark = request.target.find('?');
    out.query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    out.body = request.body;
    for (const auto& [name, value] : request.headers) {
        std::string low = name;
        for (auto& c : low)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header sent more than once keeps just the value visited last.
        out.headers[low] = value;
    }
    return out;
}

ProviderServer::ProviderServer(std::string host, int port)
    : m_host(std::move(host))
    , m_requestedPort(port)
{
}

ProviderServer::~ProviderServer()
{
    stop();
}

bool ProviderServer::start(std::string* error)
{
    if (m_running)
        return true;
    m_server = std::make_unique<httplib::Server>();
    m_server->set_keep_alive_timeout(1);
    m_server->set_tcp_nodelay(true);
    route(*m_server);
    // Port 0 lets the system choose, and m_port then holds the choice; a failed bind leaves it
    // negative.
    m_port = m_requestedPort == 0 ? m_server->bind_to_any_port(m_host)
                                  : (m_server->bind_to_port(m_host, m_requestedPort) ? m_requestedPort : -1);
    if (m_port <= 0) {
        if (error)
            *error = "cannot listen on " + m_host + ":" + std::to_string(m_requestedPort);
        m_server.reset();
        return false;
    }
    m_running = true;
    // Shared with the thread, which may set it long after start has returned. It ends the wait
    // below if listening stops at once.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        m_server->listen_after_bind();
        *ended = true;
    });
    // Without this wait, a stop right after start could come before the server listens.
    while (!m_server->is_running() && !*ended)
        std::this_thread::yield();
    return true;
}

void ProviderServer::stop()
{
    if (!m_running)
        return;
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
    m_running = false;
}

std::string ProviderServer::baseAddress() const
{
    return "http://" + m_host + ":" + std::to_string(m_port);
}

std::vector<SeenRequest> ProviderServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SeenRequest> out;
    for (const auto& request : m_seen)
        if (path.empty() || request.path == path)
            out.push_back(request);
    return out;
}

std::optional<SeenRequest> ProviderServer::lastRequest(const std::string& path) const
{
    auto all = requests(path);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

int ProviderServer::hits(const std::string& path) const
{
    return static_cast<int>(requests(path).size());
}

void ProviderServer::resetRequests()
{
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

void ProviderServer::setFailure(const std::string& path, int status)
{
    std::lock_guard lock(m_mutex);
    if (status)
        m_failures[path] = status;
    else
        m_failures.erase(path);
}

int ProviderServer::record(const httplib::Request& request, bool signatureGood)
{
    // The copy is made before the lock is taken, to keep the locked part short.
    SeenRequest entry = seen(request);
    entry.signatureGood = signatureGood;
    std::lock_guard lock(m_mutex);
    m_seen.push_back(std::move(entry));
    // Looked up by path without the query, so a failure set for "/a" also covers "/a?x=1".
    const auto failure = m_failures.find(request.path);
    return failure == m_failures.end() ? 0 : failure->second;
}

std::string escapeHtml(std::string_view text)
{
    // Single quotes pass unchanged, so an attribute value must stand in double quotes.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace oauthsvc
