#pragma once

// fnd::RunLoop: one per thread that needs one; RunLoop::main() is the application's.
// Sources are delayed performs, timers, work posted from any thread and file-descriptor sources.
// Time comes from an injectable Clock: the steady clock in the application, a VirtualClock in tests, where
// advance() runs everything that falls due. Work posted with delay 0 runs on a later turn, never inside the
// call that posts it. Items due at the same time run in the order they were scheduled.

#include "foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace fnd {

// Seconds on a monotonic time line.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

// A clock that moves only when a test moves it (through RunLoop::advance).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0) : m_now(start) { }
    double now() const override;
    void set(double t);

private:
    std::atomic<double> m_now;
};

class RunLoop;

// A one-shot or repeating timer on the run loop it was scheduled on.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const;
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // Fires now (as the foundation's fire): a one-shot timer is invalidated afterwards.
    void fire();

private:
    friend class RunLoop;
    struct Private;
    Timer(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> fn);

    RunLoop* m_loop { nullptr };
    double m_interval { 0 };
    bool m_repeats { false };
    std::function<void(Timer&)> m_fn;
    std::uint64_t m_item { 0 };
    std::atomic<bool> m_valid { true };
};

enum class FdEvents : unsigned { Read = 1, Write = 2, ReadWrite = 3 };

class RunLoop {
public:
    using Task = std::function<void()>;
    using ItemId = std::uint64_t;

    // The main thread's loop. The first call (from the main thread) creates it with the steady clock.
    static RunLoop& main();
    // The calling thread's loop, created on first use with the main loop's clock.
    static RunLoop& current();
    bool isCurrent() const;
    bool isMain() const { return this == &main(); }

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The clock of this loop. Tests install a VirtualClock on the main loop before anything is scheduled.
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;

    // Delayed performs, keyed by target, selector and argument so that they can be cancelled as the
    // foundation's cancel does. The callback owns what it captures: capture a shared_ptr where the
    // target must stay alive until the perform fires, a weak_ptr where it must not. Thread-safe.
    ItemId performAfter(const void* target, std::string selector, Value argument, double delay, Task fn);
    ItemId performAfter(const void* target, std::string selector, double delay, Task fn)
    {
        return performAfter(target, std::move(selector), Value(), delay, std::move(fn));
    }
    void cancelPerforms(const void* target);
    void cancelPerforms(const void* target, std::string_view selector);
    void cancelPerforms(const void* target, std::string_view selector, const Value& argument);
    bool hasPerforms(const void* target, std::string_view selector = {}) const;

    // Unkeyed work; delay 0 runs on a later turn. Thread-safe; wakes the loop.
    ItemId post(Task fn, double delay = 0);
    void cancel(ItemId id);

    static void postToMain(Task fn) { main().post(std::move(fn)); }
    // Runs fn on the main thread and waits for it; runs it directly when already on the main thread.
    static void postToMainAndWait(Task fn);
    // As postToMainAndWait, but gives up after timeoutSeconds of real time; true when fn ran.
    static bool postToMainAndWait(Task fn, double timeoutSeconds);

    // Timers; the loop keeps a scheduled timer alive until it is invalidated.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fn);

    // File-descriptor sources, watched while the loop runs. The callback gets the ready events.
    ItemId addFdSource(int fd, FdEvents events, std::function<void(FdEvents ready)> fn);
    void updateFdSource(ItemId id, FdEvents events);
    void removeFdSource(ItemId id);

    // Running. runUntil runs until the date (on this loop's clock) or until stop(); it returns false at once
    // when nothing is left to wait for (no items, timers or sources), like the foundation's runMode.
    bool runUntil(double date);
    // Runs one turn: everything due now, plus fd events ready within maxWait seconds of real time.
    void runOnce(double maxWaitSeconds = 0);
    void run(); // until stop()
    void stop();

    // Test API (virtual clock). advance runs every item that falls due inside the window, in due order,
    // including items scheduled while advancing, and leaves the clock at now + seconds.
    void advance(double seconds);
    // Runs everything due now (also what that schedules for now) until nothing due is left.
    void runUntilIdle();
    // Runs turns (virtual time frozen, fd sources served in real time) until cond() holds or
    // realTimeoutSeconds of real time pass. Returns cond().
    bool spinUntil(const std::function<bool()>& cond, double realTimeoutSeconds = 10);
    // Number of pending delayed items (performs, posts and timers).
    std::size_t pendingCount() const;
    // Forgets every item and source (between tests).
    void reset();

private:
    friend class Timer;
    struct Impl;
    RunLoop();
    std::unique_ptr<Impl> m_impl;
};

// A thread with its own run loop where the application gives one. cancel() only sets a flag, as the
// foundation's thread does; the body checks isCancelled().
class Thread {
public:
    explicit Thread(std::function<void(Thread&)> body) : m_body(std::move(body)) { }
    ~Thread();
    void start();
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    void join();
    bool isFinished() const { return m_finished; }
    // Runs body on a detached thread that owns itself.
    static void detach(std::function<void()> body);

private:
    std::function<void(Thread&)> m_body;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_finished { false };
};

} // namespace fnd
