/*
 * Implements the timing and server tools of threaded tests, built on mutexes, condition variables
 * and real time. A server response can block in a named gate until the test grants a pass, while
 * enter and leave count the requests in progress. Stopping the server opens its gates before
 * joining its thread, since a blocked handler would hold up the join. The watchdog aborts the
 * process if a test outlives its limit.
 */
#include "app/kit/KitTesting.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kittest {

Watchdog::Watchdog(double seconds)
{
    // The name is taken here, on the constructing thread, and copied into the watchdog's thread;
    // there is no test info outside a running test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
    m_thread = std::thread([this, seconds, name] {
        std::unique_lock lock(m_lock);
        // The predicate covers a finish signalled before this wait begins and ignores spurious
        // wake-ups.
        if (!m_done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_finished; })) {
            std::fprintf(
                stderr, "watchdog: %s still running after %.0f s (a deadlock?)\n", name.c_str(), seconds);
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard guard(m_lock);
        m_finished = true;
    }
    m_done.notify_all();
    // Destroying a joinable std::thread would terminate the process.
    m_thread.join();
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool Gate::pass()
{
    std::unique_lock lock(m_lock);
    ++m_waiting;
    // One condition variable serves both the threads at the gate and waitForWaiting, hence
    // notify_all throughout.
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open || m_passes > 0; });
    --m_waiting;
    m_changed.notify_all();
    // An open gate wins over remaining passes and uses none up. While it is closed, give(2) lets
    // two of three waiting threads return true and the third stays.
    if (m_open)
        return false;
    --m_passes;
    return true;
}

void Gate::give(int passes)
{
    std::lock_guard guard(m_lock);
    // Passes add up and are kept, so they may be given before a thread arrives.
    m_passes += passes;
    m_changed.notify_all();
}

void Gate::open()
{
    std::lock_guard guard(m_lock);
    m_open = true;
    m_changed.notify_all();
}

int Gate::waiting() const
{
    std::lock_guard guard(m_lock);
    return m_waiting;
}

bool Gate::waitForWaiting(int n, double seconds) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_waiting >= n; });
}

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
    // Enough threads for the held requests of a test beside kept-alive connections.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_server->set_keep_alive_timeout(1);
    // Routes answer byte ranges themselves (or, on purpose, do not).
    m_server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The ranges are already parsed at this point; clearing them keeps httplib from slicing
        // the body, while the Range header stays readable for the route.
        const_cast<httplib::Request&>(request).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::get(const std::string& pattern, Handler handler)
{
    m_server->Get(pattern,
        [handler = std::move(handler)](
            const httplib::Request& request, httplib::Response& response) { handler(request, response); });
}

bool LoopbackServer::start()
{
    // Binding comes before the thread starts, so the port is known and url() is usable once start
    // returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return waitFor([this] { return m_server->is_running(); }, 10);
}

void LoopbackServer::openGates()
{
    std::lock_guard guard(m_lock);
    for (auto& [name, gate] : m_gates)
        gate->open();
}

void LoopbackServer::stop()
{
    openGates();
    // After the join the thread is no longer joinable, so a second stop, such as the destructor's,
    // just opens the gates again.
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

Gate& LoopbackServer::gate(const std::string& name)
{
    std::lock_guard guard(m_lock);
    // Gates are created on first use and held by pointer; they are not removed before the server
    // is destroyed, so the reference may be kept.
    auto& gate = m_gates[name];
    if (!gate)
        gate = std::make_unique<Gate>();
    return *gate;
}

void LoopbackServer::enter()
{
    std::lock_guard guard(m_lock);
    ++m_requests;
    ++m_concurrent;
    m_maxConcurrent = std::max(m_maxConcurrent, m_concurrent);
}

void LoopbackServer::leave()
{
    std::lock_guard guard(m_lock);
    --m_concurrent;
}

int LoopbackServer::concurrent() const
{
    std::lock_guard guard(m_lock);
    return m_concurrent;
}

int LoopbackServer::maxConcurrent() const
{
    std::lock_guard guard(m_lock);
    return m_maxConcurrent;
}

int LoopbackServer::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

} // namespace kittest
