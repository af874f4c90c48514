/*
 * Runs an HTTP server inside the test process and answers with scripted replies. Catch-all
 * handlers pass requests to dispatch(), which records the request, picks a route and runs its
 * handler with no lock held. answer() then hands the body over whole, or sets up a provider that
 * sends it in pieces and may wait at a Gate. One server lock guards routes, gates, records and
 * counters; a Gate has its own. stop() opens the gates before joining the server thread, since a
 * blocked handler would hold up the join.
 */
#include "support/TestServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <locale>
#include <strings.h>

namespace support {

namespace {

// How long passWhile() sleeps before it asks keepWaiting() again.
constexpr std::chrono::milliseconds kPollSlice {5};

bool namesEqual(std::string_view a, std::string_view b)
{
    // The sizes must match first: strncasecmp alone would take a prefix for the whole name.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::chrono::duration<double> secondsOf(double seconds)
{
    return std::chrono::duration<double>(std::max(0.0, seconds));
}

// "bytes=a-b" or "bytes=a-" inside a file of the size: the first and last positions.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(const std::string& header, std::int64_t size)
{
    if (header.rfind("bytes=", 0) != 0)
        return std::nullopt;
    // The search starts after the six characters of "bytes=". A dash right there is the suffix
    // form, such as "bytes=-500", which counts as no range, so file() sends everything.
    const auto dash = header.find('-', 6);
    if (dash == std::string::npos || dash == 6)
        return std::nullopt;
    const std::string firstText = header.substr(6, dash - 6);
    const std::string lastText = header.substr(dash + 1);
    auto allDigits = [](const std::string& text) {
        // At most 18 digits fit in 64 bits, so stoll cannot overflow. A list such as "0-1,5-6"
        // fails here on its comma.
        return !text.empty() && text.size() < 19 && std::all_of(text.begin(), text.end(), ::isdigit);
    };
    if (!allDigits(firstText) || (!lastText.empty() && !allDigits(lastText)))
        return std::nullopt;
    const std::int64_t first = std::stoll(firstText);
    // An open or too distant end becomes the last byte. With size 100, "bytes=90-200" gives 90 to
    // 99, while "bytes=100-" gives 100 to 99 and is refused below. An empty file has no valid
    // range at all.
    const std::int64_t last
        = lastText.empty() ? size - 1 : std::min<std::int64_t>(std::stoll(lastText), size - 1);
    if (first > last)
        return std::nullopt;
    return std::pair {first, last};
}

} // namespace

// ---- Requests and replies ----

std::optional<std::string> TestRequest::header(std::string_view name) const
{
    for (const auto& [field, value] : headers)
        if (namesEqual(field, name))
            return value;
    return std::nullopt;
}

std::set<std::string> TestRequest::headerNames() const
{
    // Repeated fields give one name, but spellings that differ in case stay apart.
    std::set<std::string> names;
    for (const auto& field : headers)
        names.insert(field.first);
    return names;
}

TestReply TestReply::text(std::string body, int status, std::string contentType)
{
    TestReply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.bytes = std::make_shared<const std::string>(std::move(body));
    return reply;
}

TestReply TestReply::bytesOf(std::shared_ptr<const std::string> bytes, std::string contentType)
{
    TestReply reply;
    reply.contentType = std::move(contentType);
    reply.bytes = std::move(bytes);
    return reply;
}

TestReply TestReply::file(std::shared_ptr<const std::string> file, const TestRequest& request,
    std::string contentType, std::string lastModified, RangeLie lie)
{
    // The reply shares the file's bytes and does not copy them. `file` must not be null, as its
    // size is read below.
    TestReply reply = bytesOf(file, std::move(contentType));
    reply.headers.emplace_back("Accept-Ranges", "bytes");
    if (!lastModified.empty())
        reply.headers.emplace_back("Last-Modified", std::move(lastModified));
    const auto size = static_cast<std::int64_t>(file->size());
    const auto range = lie.ignoreRange ? std::nullopt : parseRange(request.headerValue("Range"), size);
    if (!range)
        return reply;
    // The clamps keep the range inside the file and at least one byte long. In a file of 100 bytes
    // asked for 10-19, shiftStart 5 gives 15-19 and extendEnd 5 gives 10-24.
    const std::int64_t first = std::clamp<std::int64_t>(range->first + lie.shiftStart, 0, range->second);
    const std::int64_t last = std::clamp<std::int64_t>(range->second + lie.extendEnd, first, size - 1);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range",
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
            + std::to_string(size + lie.otherSize));
    // The body follows the shifted range, so it agrees with its Content-Range; otherSize changes
    // nothing but the total named there.
    reply.offset = static_cast<std::size_t>(first);
    reply.length = static_cast<std::size_t>(last - first + 1);
    return reply;
}

std::string_view TestReply::body() const
{
    if (!bytes)
        return {};
    std::string_view all(*bytes);
    // An offset past the end gives an empty body, where substr would throw.
    const std::size_t from = std::min(offset, all.size());
    return all.substr(from, length.value_or(std::string_view::npos));
}

// ---- Gate ----

bool Gate::pass()
{
    // An empty function makes passWhile() sleep until it is notified, without polling.
    return passWhile({});
}

bool Gate::passWhile(const std::function<bool()>& keepWaiting)
{
    fnd::UniqueLock lock(m_lock);
    const std::uint64_t ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    // Wakes waitForWaiting(), which counts the queue.
    m_changed.notify_all();
    auto released
        = [&]() RT_REQUIRES(m_lock) { return m_open || (m_passes > 0 && m_queue.front() == ticket); };
    bool gaveUp = false;
    while (!released()) {
        if (!keepWaiting) {
            lock.wait(m_changed);
            continue;
        }
        lock.waitFor(m_changed, kPollSlice, released);
        if (released())
            break;
        // The question is asked without the lock, so that give(), open() and the other waiters can
        // go on meanwhile. A pass that arrives during a refusal is not spent and stays for the
        // next waiter.
        lock.unlock();
        const bool keep = keepWaiting();
        lock.lock();
        if (!keep) {
            gaveUp = true;
            break;
        }
    }
    // Erased by value, since a waiter that gives up may stand anywhere in the queue. The
    // notification lets the new front see its turn: after give(2), the first waiter leaves and the
    // second then finds one pass left.
    std::erase(m_queue, ticket);
    m_changed.notify_all();
    if (gaveUp || m_open)
        return false;
    --m_passes;
    return true;
}

void Gate::give(int passes)
{
    fnd::LockGuard guard(m_lock);
    m_passes += passes;
    // Everyone is woken because just the front ticket may use a pass, and notify_one could pick
    // another thread.
    m_changed.notify_all();
}

void Gate::open()
{
    fnd::LockGuard guard(m_lock);
    m_open = true;
    m_changed.notify_all();
}

int Gate::waiting() const
{
    fnd::LockGuard guard(m_lock);
    return static_cast<int>(m_queue.size());
}

bool Gate::waitForWaiting(int n, double seconds) const
{
    fnd::UniqueLock lock(m_lock);
    return lock.waitFor(m_changed, secondsOf(seconds),
        [&]() RT_REQUIRES(m_lock) { return static_cast<int>(m_queue.size()) >= n; });
}

// ---- Server ----

TestServer::TestServer()
    : m_server(std::make_unique<httplib::Server>())
{
    // libstdc++ fills a cache of std::ctype<char>::narrow lazily, from whichever thread compiles a regular
    // expression first (a route here, a range parser in the library). Filled before the server's threads
    // start, it is only read afterwards and cannot race.
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    for (int c = 1; c < 256; ++c)
        ctype.narrow(static_cast<char>(c), '\0');
    // Enough threads for the held requests of a test beside kept-alive connections.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One request per connection, so that stopping never waits for an idle kept-alive client. (The wait for
    // a connection's first request keeps the library's time-out: a short one would drop slow clients.)
    m_server->set_keep_alive_max_count(1);
    // Routes answer byte ranges themselves (TestReply::file), or on purpose do not.
    m_server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // With the parsed ranges gone the library does not slice the reply itself. The Range
        // header stays in the request for TestReply::file(), and Unhandled lets normal routing
        // continue.
        const_cast<httplib::Request&>(request).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, request.body, response);
    };
    // Bodies are read whole here: the library's own reading refuses form bodies over 8 KiB.
    auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
        std::string body;
        reader([&](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        dispatch(request, std::move(body), response);
    };
    // The library knows these catch-alls alone; dispatch() makes the real choice, so routes can be
    // added while the server runs.
    m_server->Get(".*", plain);
    m_server->Delete(".*", plain);
    m_server->Options(".*", plain);
    m_server->Post(".*", withBody);
    m_server->Put(".*", withBody);
    m_server->Patch(".*", withBody);

    // Binding happens before the thread starts, so the port is known when the constructor returns.
    // On failure no thread exists and stop() has nothing to join.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the server runs would leave it listening for good.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

TestServer::~TestServer()
{
    stop();
}

bool TestServer::isRunning() const
{
    return m_port > 0 && m_server->is_running();
}

void TestServer::stop()
{
    {
        fnd::LockGuard guard(m_lock);
        // Set before the gates are opened: a gate that exists by then is opened by openGates(),
        // and one first asked for later is made open by gate().
        m_stopped = true;
    }
    openGates();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string TestServer::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void TestServer::route(std::string method, std::string pattern, Handler handler)
{
    // Compiled before the lock is taken; a malformed pattern throws here and leaves the routes
    // unchanged.
    std::regex regex(pattern);
    fnd::LockGuard guard(m_lock);
    m_routes.push_back({std::move(method), std::move(pattern), std::move(regex), std::move(handler)});
}

void TestServer::get(std::string pattern, TestReply reply)
{
    get(std::move(pattern), [reply = std::move(reply)](const TestRequest&) { return reply; });
}

Gate& TestServer::gate(const std::string& name)
{
    fnd::LockGuard guard(m_lock);
    auto& gate = m_gates[name];
    if (!gate) {
        // Gates live on the heap and are not removed while the server exists, so the returned
        // reference stays good as the map grows.
        gate = std::make_unique<Gate>();
        if (m_stopped)
            gate->open();
    }
    return *gate;
}

void TestServer::openGates()
{
    fnd::LockGuard guard(m_lock);
    // Each gate's lock is taken under the server's. Gate code must therefore not take the server's
    // lock while holding its own.
    for (auto& [name, gate] : m_gates)
        gate->open();
}

std::vector<TestRequest> TestServer::seen(std::string_view path) const
{
    fnd::LockGuard guard(m_lock);
    // The caller gets copies, which it can read while further requests come in.
    std::vector<TestRequest> out;
    for (const auto& request : m_seen)
        if (path.empty() || request.path == path)
            out.push_back(request);
    return out;
}

std::optional<TestRequest> TestServer::last(std::string_view path) const
{
    auto all = seen(path);
    if (all.empty())
        return std::nullopt;
    return std::move(all.back());
}

int TestServer::requests() const
{
    fnd::LockGuard guard(m_lock);
    return static_cast<int>(m_seen.size());
}

int TestServer::hits(std::string_view pattern) const
{
    fnd::LockGuard guard(m_lock);
    auto found = m_hits.find(pattern);
    // Counts go by pattern text, so a GET and a POST route with the same pattern share one.
    return found == m_hits.end() ? 0 : found->second;
}

int TestServer::concurrent() const
{
    fnd::LockGuard guard(m_lock);
    return m_concurrent;
}

int TestServer::maxConcurrent() const
{
    fnd::LockGuard guard(m_lock);
    return m_maxConcurrent;
}

int TestServer::disconnects() const
{
    fnd::LockGuard guard(m_lock);
    return m_disconnects;
}

bool TestServer::waitForConcurrent(int n, double seconds) const
{
    fnd::UniqueLock lock(m_lock);
    return lock.waitFor(
        m_changed, secondsOf(seconds), [&]() RT_REQUIRES(m_lock) { return m_maxConcurrent >= n; });
}

bool TestServer::waitForRequests(int n, double seconds) const
{
    fnd::UniqueLock lock(m_lock);
    // Requests count on arrival, before their handler runs, so the reply may still be outstanding.
    return lock.waitFor(m_changed, secondsOf(seconds),
        [&]() RT_REQUIRES(m_lock) { return static_cast<int>(m_seen.size()) >= n; });
}

bool TestServer::waitForDisconnects(int n, double seconds) const
{
    fnd::UniqueLock lock(m_lock);
    return lock.waitFor(
        m_changed, secondsOf(seconds), [&]() RT_REQUIRES(m_lock) { return m_disconnects >= n; });
}

void TestServer::noteDisconnect()
{
    fnd::LockGuard guard(m_lock);
    ++m_disconnects;
    m_changed.notify_all();
}

void TestServer::dispatch(const httplib::Request& raw, std::string body, httplib::Response& response)
{
    TestRequest request;
    request.method = raw.method;
    request.path = raw.path;
    request.target = raw.target;
    request.body = std::move(body);
    for (const auto& [name, value] : raw.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            request.headers.emplace_back(name, value);

    Handler handler;
    {
        fnd::LockGuard guard(m_lock);
        // A GET route answers HEAD too, while the recorded method remains HEAD.
        const std::string method = raw.method == "HEAD" ? "GET" : raw.method;
        // Searched from the back, so that a later route overrides an earlier one.
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            std::smatch match;
            if (it->method != method || !std::regex_match(request.path, match, it->regex))
                continue;
            for (const auto& group : match)
                request.matches.push_back(group.str());
            // Copied so that it can run after the lock is released: it may wait at a gate or call
            // the server, and m_routes may grow meanwhile.
            handler = it->handler;
            ++m_hits[it->pattern];
            break;
        }
        m_seen.push_back(request);
        ++m_concurrent;
        m_maxConcurrent = std::max(m_maxConcurrent, m_concurrent);
        m_changed.notify_all();
    }
    const TestReply reply = handler ? handler(request) : TestReply::text("no route", 404);
    {
        fnd::LockGuard guard(m_lock);
        // The handler stops counting here, before its body is sent; a body held at a gate is not
        // part of concurrent().
        --m_concurrent;
        m_changed.notify_all();
    }
    answer(reply, response);
}

void TestServer::answer(const TestReply& reply, httplib::Response& response)
{
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    const std::string_view body = reply.body();
    const bool plain = reply.framing == TestReply::Framing::Length && !reply.announcedLength
        && reply.holds.empty() && !reply.cutAt;
    if (plain) {
        response.set_content(body.data(), body.size(), reply.contentType.c_str());
        return;
    }

    // The body goes out piece by piece, stopping at each hold and at the cut. The provider owns what it
    // needs: the server may call it after this handler's reply object is gone.
    struct Body {
        // Keeps alive the characters that `view` points into.
        std::shared_ptr<const std::string> bytes;
        std::string_view view;
        std::vector<std::size_t> holds;
        std::size_t nextHold {0};
        std::optional<std::size_t> cutAt;
        std::size_t limit {0}; // what the framing lets out
        bool noticeClientGone {false};
        Gate* gate {nullptr};
    };
    auto state = std::make_shared<Body>();
    state->bytes = reply.bytes;
    state->view = body;
    state->holds = reply.holds;
    // nextHold walks the offsets once, from low to high.
    std::sort(state->holds.begin(), state->holds.end());
    state->cutAt = reply.cutAt;
    state->noticeClientGone = reply.noticeClientGone;
    // gate() takes the server's lock, which dispatch() has released by now.
    state->gate = reply.holds.empty() ? nullptr : &gate(reply.gate);
    const bool chunked = reply.framing == TestReply::Framing::Chunked;
    const std::uint64_t announced = reply.announcedLength.value_or(body.size());
    // With a body of 10 bytes, an announced length of 15 lets out 10 and then closes; an announced
    // 4 lets out 4.
    state->limit
        = chunked ? body.size() : static_cast<std::size_t>(std::min<std::uint64_t>(announced, body.size()));

    // The state is shared, so copies of this function advance the same nextHold.
    auto provide = [this, state, chunked](std::size_t offset, httplib::DataSink& sink) {
        Body& b = *state;
        // A hold at this offset: wait for a pass, noticing a client that goes away meanwhile.
        if (b.nextHold < b.holds.size() && b.holds[b.nextHold] <= offset) {
            // Moved on before the wait, so that one hold costs one pass.
            ++b.nextHold;
            bool gone = false;
            auto clientStays = [&] {
                // passWhile() returns false for an opened gate as well; `gone` tells the two
                // apart, so that just a lost client is counted.
                gone = !sink.is_writable();
                return !gone;
            };
            const bool passed = b.noticeClientGone ? b.gate->passWhile(clientStays) : b.gate->pass();
            if (gone)
                noteDisconnect();
            if (!passed)
                return false;
        }
        // Checked after the hold, so a hold and a cut at one offset wait first and then close.
        if (b.cutAt && offset >= *b.cutAt)
            return false;
        if (offset >= b.limit) {
            if (!chunked)
                return false; // a Content-Length larger than the body: the connection closes here
            // A chunked body reaches this after any hold at its end, which thus delays the final
            // chunk.
            sink.done();
            return true;
        }
        // One piece runs to the nearest stop. With 10 bytes, a hold at 4 and a cut at 7, the calls
        // send 0-3, wait and send 4-6, then close. The offset + 1 makes every piece at least one
        // byte, even when a second hold has the same offset.
        std::size_t end = b.limit;
        if (b.nextHold < b.holds.size())
            end = std::min(end, std::max(b.holds[b.nextHold], offset + 1));
        if (b.cutAt)
            end = std::min(end, std::max(*b.cutAt, offset + 1));
        if (!sink.write(b.view.data() + offset, end - offset)) {
            noteDisconnect();
            return false;
        }
        return true;
    };
    if (chunked) {
        response.set_chunked_content_provider(reply.contentType,
            [provide](std::size_t offset, httplib::DataSink& sink) mutable { return provide(offset, sink); });
        return;
    }
    // The length the library passes is ignored, as the provider goes by its own limit and stops.
    response.set_content_provider(static_cast<std::size_t>(announced), reply.contentType,
        [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
            return provide(offset, sink);
        });
}

} // namespace support
