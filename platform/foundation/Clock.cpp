/*
 * Supplies real and test-driven time behind one interface, and keeps the clock that wallClock()
 * hands out. VirtualClock stores its wall time as an offset from now, so moving now moves both.
 * The slot for the wall clock is guarded and shared by the whole process.
 */
#include "foundation/Clock.h"

#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace fnd {

namespace {

double systemWallTime()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Guarded<std::shared_ptr<const Clock>>& wallClockSlot()
{
    static Guarded<std::shared_ptr<const Clock>> slot;
    return slot;
}

} // namespace

double Clock::wallTime() const
{
    return systemWallTime();
}

double SteadyClock::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock(double start)
    : m_now(start)
    , m_wallOffset(systemWallTime() - start)
{
}

double VirtualClock::now() const
{
    return m_now.load();
}

double VirtualClock::wallTime() const
{
    return m_now.load() + m_wallOffset.load();
}

void VirtualClock::setWallTime(double secondsSince1970)
{
    // With now at 1000, setting 5000 stores 4000, and a later set(1010) gives a wall time of 5010.
    m_wallOffset.store(secondsSince1970 - m_now.load());
}

void VirtualClock::set(double t)
{
    // Held while waking too, so a loop cannot detach halfway through the walk. Loops are woken
    // even when t is not later.
    LockGuard guard(m_loopsLock);
    if (t > m_now.load())
        m_now.store(t);
    for (RunLoop* loop : m_loops)
        loop->wake();
}

void VirtualClock::attach(RunLoop* loop)
{
    LockGuard guard(m_loopsLock);
    m_loops.push_back(loop);
}

void VirtualClock::detach(RunLoop* loop)
{
    LockGuard guard(m_loopsLock);
    std::erase(m_loops, loop);
}

std::shared_ptr<const Clock> wallClock()
{
    auto clock = wallClockSlot().copy();
    if (!clock) {
        static const auto system = std::make_shared<const SteadyClock>();
        return system;
    }
    return clock;
}

namespace detail {

void setWallClock(std::shared_ptr<const Clock> clock)
{
    wallClockSlot().withLocked([&](std::shared_ptr<const Clock>& slot) { slot = std::move(clock); });
}

} // namespace detail

} // namespace fnd
