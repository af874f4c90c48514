#pragma once

// fnd::Timer: a one-shot or repeating timer on the run loop it was scheduled on (RunLoop::scheduleTimer).
// The loop keeps it (and what its callback captured) until it is invalidated; invalidating releases the
// callback.
// A repeating timer keeps its phase: after firing at its due time d it is next due at d + interval. When the
// loop falls behind by several intervals (a stalled thread, a clock moved in one jump) it fires once and is
// next due at the first d + k * interval after now: missed firings are skipped, never run in a burst.
// RunLoop::advance steps the virtual clock from item to item, so a 0.2 s timer fires five times in
// advance(1.0). An interval of 0 or less is taken as 0.1 ms.

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <functional>
#include <memory>

namespace fnd {

class RunLoop;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const { return m_valid; }
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    // Fires now (as the foundation's fire): a one-shot timer is invalidated afterwards; a repeating timer
    // keeps its schedule.
    void fire();

private:
    friend class RunLoop;
    using Callback = std::function<void(Timer&)>;
    Timer(RunLoop& loop, double interval, bool repeats, Callback fn);
    // The callback while the timer is valid, else none.
    std::shared_ptr<Callback> liveCallback() const;
    // From the loop, at the due time the timer was scheduled for.
    void fireFromLoop(double due);

    // Taken before the loop's lock, never after.
    mutable Mutex m_lock;
    RunLoop* const m_loop;
    const double m_interval;
    const bool m_repeats;
    std::shared_ptr<Callback> m_fn RT_GUARDED_BY(m_lock);
    std::atomic<bool> m_valid {true};
};

} // namespace fnd
