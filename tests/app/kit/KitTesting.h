#pragma once

// Helpers of the threaded kit and player tests: a watchdog that ends a deadlocked test with a message
// instead of hanging, a real-time bounded wait, a gate that holds server responses until the test lets them
// go, and a scripted loopback HTTP server.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kittest {

// Aborts the process (naming the test) when it is still alive after the given real time.
class Watchdog {
public:
    explicit Watchdog(double seconds = 60);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished {false};
    std::thread m_thread;
};

// Waits in real time, at most the given seconds, until the condition holds; leaves the main loop alone (so
// that nothing posted to it runs). Returns the condition.
bool waitFor(const std::function<bool()>& condition, double seconds = 60);

// Server threads wait at the gate until the test gives passes; opened for good, it lets everyone by.
class Gate {
public:
    // False once the gate is open for good (the server is going away).
    bool pass();
    void give(int passes = 1);
    void open();
    int waiting() const;
    // Real-time bounded wait until n threads wait at the gate.
    bool waitForWaiting(int n, double seconds = 20) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_passes {0};
    int m_waiting {0};
    bool m_open {false};
};

// A cpp-httplib server on 127.0.0.1 and an ephemeral port, with the routes a test gives it.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Routes are added before start(). A pattern is a cpp-httplib regular expression.
    void get(const std::string& pattern, Handler handler);
    bool start();
    // Opens every gate first, so that no response thread stays blocked.
    void stop();
    void openGates();
    std::string url(const std::string& path) const;
    Gate& gate(const std::string& name);

    // Requests counted by the routes that call enter()/leave().
    void enter();
    void leave();
    int concurrent() const;
    int maxConcurrent() const;
    int requests() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port {0};
    std::map<std::string, std::unique_ptr<Gate>> m_gates;
    mutable std::mutex m_lock;
    int m_concurrent {0};
    int m_maxConcurrent {0};
    int m_requests {0};
};

} // namespace kittest
