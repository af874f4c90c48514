#pragma once

// The time lines of the platform. A Clock gives monotonic seconds (what run loops, timers and time-outs
// count) and the wall clock (seconds since 1970: dates, file ages, message times). The application runs on
// the steady clock and the system's wall clock; a test puts a VirtualClock on the main run loop, and then
// both move only when the test moves them, together.

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <memory>
#include <vector>

namespace fnd {

class RunLoop;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds.
    virtual double now() const = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual double wallTime() const;
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

// A clock that moves only when a test moves it (through RunLoop::advance or set). Every run loop on this
// clock wakes when it moves, so a worker thread's loop sharing the main loop's clock sees its timers fall
// due. Its wall time moves with it: it starts at the real time the clock is made (so a file written during
// a test is as old as the virtual time that has passed since), and setWallTime puts it at any instant,
// forwards or back, as a user changing the phone's date would.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0);
    double now() const override;
    double wallTime() const override;
    // Moves the clock (never backwards) and wakes the loops that run on it.
    void set(double t);
    void setWallTime(double secondsSince1970);

private:
    friend class RunLoop;
    void attach(RunLoop* loop);
    void detach(RunLoop* loop);

    std::atomic<double> m_now;
    std::atomic<double> m_wallOffset; // wall time minus now
    Mutex m_loopsLock;
    std::vector<RunLoop*> m_loops RT_GUARDED_BY(m_loopsLock);
};

// The clock whose wall time the platform reads (nowSince1970): the main run loop's clock, which setClock on
// the main loop makes the wall clock as well; the system's before that.
std::shared_ptr<const Clock> wallClock();

namespace detail {
// RunLoop::setClock on the main loop; none puts the system's wall clock back.
void setWallClock(std::shared_ptr<const Clock> clock);
} // namespace detail

} // namespace fnd
