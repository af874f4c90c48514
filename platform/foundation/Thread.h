#pragma once

// fnd::Thread: a thread with its own run loop where the application gives one (RunLoop::current() on the
// thread). cancel() only sets a flag, as the foundation's thread does; the body checks isCancelled().
// Destroying a started Thread cancels and joins it (from its own body it is detached instead).

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace fnd {

class Thread {
public:
    explicit Thread(std::function<void(Thread&)> body)
        : m_body(std::move(body))
    {
    }
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    void start(); // once; later calls do nothing
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    void join();
    bool isFinished() const { return m_finished; }

private:
    std::function<void(Thread&)> m_body;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_finished {false};
};

} // namespace fnd
