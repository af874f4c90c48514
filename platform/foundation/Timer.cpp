/*
 * Runs a timer's callback by hand or from its run loop, and puts a repeating timer back in the
 * loop's queue after each loop firing. Both ways of firing take a shared copy of the callback
 * under the timer's lock and call it unlocked, so the callback may invalidate its own timer. The
 * valid flag decides whether anything is left to run or queue.
 */
#include "foundation/Timer.h"

#include "foundation/RunLoopImpl.h"

#include <cmath>
#include <optional>

namespace fnd {

namespace {

constexpr double kSmallestTimerInterval = 0.0001;

} // namespace

Timer::Timer(RunLoop& loop, double interval, bool repeats, Callback fn)
    : m_loop(&loop)
    , m_interval(interval > 0 ? interval : kSmallestTimerInterval)
    , m_repeats(repeats)
    , m_fn(std::make_shared<Callback>(std::move(fn)))
{
}

void Timer::invalidate()
{
    // Released after the locks: the callback may own objects whose destructors schedule more work.
    auto self = weak_from_this().lock();
    std::shared_ptr<Callback> released;
    std::optional<RunLoop::Impl::Entry> removed;
    LockGuard guard(m_lock);
    if (!m_valid.exchange(false))
        return;
    released = std::move(m_fn);
    RunLoop::Impl& impl = *m_loop->m_impl;
    LockGuard loopGuard(impl.lock);
    removed = impl.extractTimerLocked(*this);
}

std::shared_ptr<Timer::Callback> Timer::liveCallback() const
{
    LockGuard guard(m_lock);
    return m_valid ? m_fn : nullptr;
}

void Timer::fire()
{
    // Keeps the timer alive if the callback drops the last outside reference.
    auto self = weak_from_this().lock();
    auto fn = liveCallback();
    if (!fn)
        return;
    (*fn)(*this);
    if (!m_repeats)
        invalidate();
}

void Timer::fireFromLoop(double due)
{
    auto fn = liveCallback();
    if (!fn)
        return;
    (*fn)(*this);
    std::shared_ptr<Callback> released;
    LockGuard guard(m_lock);
    // The callback may have invalidated the timer, which must then not be queued again.
    if (!m_valid)
        return;
    if (!m_repeats) {
        m_valid = false;
        released = std::move(m_fn);
        return;
    }
    RunLoop::Impl& impl = *m_loop->m_impl;
    LockGuard loopGuard(impl.lock);
    double now = impl.clock->now();
    double next = due + m_interval;
    if (next <= now) {
        // With due 1.0, interval 0.5 and now 2.2, floor(2.4) + 1 = 3 steps give 2.5.
        next = due + (std::floor((now - due) / m_interval) + 1) * m_interval;
        // Rounding can leave the result at or before now, so step on until it is later.
        while (next <= now)
            next += m_interval;
    }
    RunLoop::Impl::Entry entry;
    entry.kind = RunLoop::Impl::Entry::Kind::Timer;
    entry.timer = shared_from_this();
    impl.insertLocked(next, std::move(entry));
}

} // namespace fnd
