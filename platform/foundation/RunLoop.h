#pragma once

// fnd::RunLoop: one per thread that needs one; RunLoop::main() is the application's.
// Sources are delayed performs, timers, work posted from any thread and file-descriptor sources.
// Time comes from an injectable Clock: the steady clock in the application, a VirtualClock in tests, where
// advance() runs everything that falls due. Work posted with delay 0 runs on a later turn, never inside the
// call that posts it. Items due at the same time run in the order they were scheduled.
//
// The loop's queue and scheduling are in RunLoop.cpp, its wait on descriptors (the poll backend) in
// RunLoopPoll.cpp, the hand-off to the main thread in RunLoopHandoff.cpp; its clocks, timers and threads
// have headers of their own, included here.

#include "foundation/Clock.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fnd {

enum class FdEvents : unsigned { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
constexpr FdEvents operator|(FdEvents a, FdEvents b)
{
    return static_cast<FdEvents>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr FdEvents operator&(FdEvents a, FdEvents b)
{
    return static_cast<FdEvents>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool hasEvents(FdEvents set, FdEvents wanted)
{
    return (set & wanted) != FdEvents::None;
}

class RunLoop {
public:
    using Task = std::function<void()>;
    using ItemId = std::uint64_t;

    // The main thread's loop: the loop of the thread that first calls main() (the application's main
    // thread; in tests, the test thread, which calls it before starting any other thread). It starts on
    // the steady clock.
    static RunLoop& main();
    // The calling thread's loop, created on first use with the main loop's clock (the steady clock when
    // there is no main loop yet). It lives as long as its thread: do not keep it beyond the thread's end.
    static RunLoop& current();
    bool isCurrent() const;
    bool isMain() const;

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The clock of this loop. Tests install a VirtualClock on the main loop before anything is scheduled;
    // the main loop's clock is the wall clock too (see wallClock()).
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;

    // Delayed performs, keyed by target, selector and argument so that they can be cancelled as the
    // foundation's cancel does. The callback owns what it captures: capture a shared_ptr where the
    // target must stay alive until the perform fires, a weak_ptr where it must not. A cancelled perform
    // releases its callback at once. Thread-safe.
    ItemId performAfter(const void* target, std::string selector, Value argument, double delay, Task fn);
    ItemId performAfter(const void* target, std::string selector, double delay, Task fn)
    {
        return performAfter(target, std::move(selector), Value(), delay, std::move(fn));
    }
    // Every perform of the target.
    void cancelPerforms(const void* target);
    // The performs of the target and selector whose argument is null (what performAfter without an
    // argument schedules), as the foundation's cancel with a nil object.
    void cancelPerforms(const void* target, std::string_view selector);
    // The performs whose target, selector and argument (by Value equality) all match.
    void cancelPerforms(const void* target, std::string_view selector, const Value& argument);
    // Any perform of the target (and selector, unless empty), whatever its argument.
    bool hasPerforms(const void* target, std::string_view selector = {}) const;

    // Unkeyed work; delay 0 runs on a later turn. Thread-safe; wakes the loop.
    ItemId post(Task fn, double delay = 0);
    void cancel(ItemId id);

    static void postToMain(Task fn) { main().post(std::move(fn)); }
    // Runs fn on the main thread and waits for it; runs it directly when already on the main thread.
    static void postToMainAndWait(Task fn);
    // As postToMainAndWait, but gives up after timeoutSeconds of real time; true when fn ran. A fn that has
    // not started by then never runs; one that has started is waited for.
    static bool postToMainAndWait(Task fn, double timeoutSeconds);

    // Timers; the loop keeps a scheduled timer alive until it is invalidated. Thread-safe.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fn);

    // File-descriptor sources, watched while the loop runs. The callback gets the ready events (an error
    // or hang-up on the descriptor reports every event it watches). A source may be updated or removed
    // from inside its own callback; after removeFdSource returns on the loop's thread, its callback is not
    // called again. Thread-safe; a change from another thread wakes the loop.
    ItemId addFdSource(int fd, FdEvents events, std::function<void(FdEvents ready)> fn);
    void updateFdSource(ItemId id, FdEvents events);
    void removeFdSource(ItemId id);

    // Running. runUntil runs until the date (on this loop's clock), until stop(), or until a turn has run
    // something (posted work, a perform, a timer or an fd event), like the foundation's runMode:beforeDate:,
    // so a caller turning the loop in slices rechecks its own state after every event. It returns false at
    // once when nothing is left to wait for (no items, timers or sources), true otherwise. On a virtual clock
    // the date comes only when the clock is moved; until then the loop sleeps on its sources.
    bool runUntil(double date);
    // Runs one turn: everything due now, plus fd events ready within maxWait seconds of real time.
    void runOnce(double maxWaitSeconds = 0);
    // Until stop(); when nothing is left it sleeps until work is posted.
    void run();
    // Makes the running (or the next) runUntil/run return. Thread-safe.
    void stop();

    // Test API (virtual clock). advance runs every item that falls due inside the window, in due order,
    // including items scheduled while advancing; the clock steps to each item's due time before it runs
    // and is left at now + seconds. Fd sources are not served (spinUntil serves them).
    void advance(double seconds);
    // Runs everything due now (also what that schedules for now) until nothing due is left.
    void runUntilIdle();
    // Runs turns (virtual time frozen, fd sources served in real time) until cond() holds or
    // realTimeoutSeconds of real time pass. Returns cond().
    bool spinUntil(const std::function<bool()>& cond, double realTimeoutSeconds = 10);
    // Number of pending delayed items (performs, posts and timers).
    std::size_t pendingCount() const;
    // Forgets every item and source and invalidates every timer (between tests). The clock stays.
    void reset();

private:
    friend class Timer;
    friend class VirtualClock;
    struct Impl; // the loop's state, shared with its timers (RunLoopImpl.h)
    RunLoop();
    void wake();
    std::unique_ptr<Impl> m_impl;
};

} // namespace fnd
