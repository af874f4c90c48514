// The run loop's wait: file-descriptor sources and an eventfd that wakes the loop, watched with ppoll.

#include "foundation/RunLoop.h"

#include "foundation/RunLoopImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace fnd {

namespace {

short pollEvents(FdEvents events)
{
    short out = 0;
    if (hasEvents(events, FdEvents::Read))
        out |= POLLIN;
    if (hasEvents(events, FdEvents::Write))
        out |= POLLOUT;
    return out;
}

// An error or hang-up is reported as every watched event, so the owner's read or write sees it.
FdEvents readyEvents(short revents, FdEvents watched)
{
    if (revents & (POLLERR | POLLHUP | POLLNVAL))
        return watched;
    FdEvents ready = FdEvents::None;
    if (revents & (POLLIN | POLLPRI))
        ready = ready | FdEvents::Read;
    if (revents & POLLOUT)
        ready = ready | FdEvents::Write;
    return ready & watched;
}

timespec* timeoutFor(double seconds, timespec& out)
{
    if (seconds == std::numeric_limits<double>::infinity())
        return nullptr;
    double whole = std::floor(seconds);
    out.tv_sec = static_cast<time_t>(std::min(whole, 1e9));
    out.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    return &out;
}

} // namespace

void RunLoop::Impl::signalLocked()
{
    if (!sleeping || wakeFd < 0)
        return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
}

RunLoop::ItemId RunLoop::addFdSource(int fd, FdEvents events, std::function<void(FdEvents ready)> fn)
{
    LockGuard guard(m_impl->lock);
    ItemId id = m_impl->nextId++;
    m_impl->fds.emplace(
        id, Impl::FdSource {fd, events, std::make_shared<std::function<void(FdEvents)>>(std::move(fn))});
    m_impl->signalLocked();
    return id;
}

void RunLoop::updateFdSource(ItemId id, FdEvents events)
{
    LockGuard guard(m_impl->lock);
    auto it = m_impl->fds.find(id);
    if (it == m_impl->fds.end())
        return;
    it->second.events = events;
    m_impl->signalLocked();
}

void RunLoop::removeFdSource(ItemId id)
{
    std::shared_ptr<std::function<void(FdEvents)>> released;
    LockGuard guard(m_impl->lock);
    auto it = m_impl->fds.find(id);
    if (it == m_impl->fds.end())
        return;
    released = std::move(it->second.fn);
    m_impl->fds.erase(it);
    m_impl->signalLocked();
}

// Sleeps less than maxWait when an item falls due sooner on a real clock, not at all when one is due already.
bool RunLoop::Impl::waitAndServe(double maxWait, bool untilEmpty)
{
    std::vector<pollfd> polled;
    std::vector<ItemId> ids;
    {
        LockGuard guard(lock);
        polled.push_back(pollfd {wakeFd, POLLIN, 0});
        for (const auto& [id, source] : fds) {
            if (source.events == FdEvents::None)
                continue;
            polled.push_back(pollfd {source.fd, pollEvents(source.events), 0});
            ids.push_back(id);
        }
        // Whatever changed since the caller looked (a stop, a removal, new work) is seen here under the lock.
        bool empty = items.empty() && fds.empty();
        double wait = stopRequested || (untilEmpty && empty) ? 0 : std::max(0.0, maxWait);
        if (!items.empty()) {
            double untilDue = items.begin()->first.first - clock->now();
            if (untilDue <= 0)
                wait = 0;
            else if (!virtualClock)
                wait = std::min(wait, untilDue);
        }
        sleeping = wait > 0;
        maxWait = wait;
    }
    timespec timeout {};
    int ready = ::ppoll(polled.data(), polled.size(), timeoutFor(maxWait, timeout), nullptr);
    {
        LockGuard guard(lock);
        sleeping = false;
    }
    if (ready <= 0)
        return false;
    if (polled[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wakeFd, &count, sizeof count);
    }
    bool served = false;
    for (std::size_t i = 1; i < polled.size(); ++i) {
        if (!polled[i].revents)
            continue;
        std::shared_ptr<std::function<void(FdEvents)>> fn;
        FdEvents events = FdEvents::None;
        {
            // An earlier callback of this turn may have removed or changed the source.
            LockGuard guard(lock);
            auto it = fds.find(ids[i - 1]);
            if (it == fds.end() || it->second.fd != polled[i].fd)
                continue;
            events = readyEvents(polled[i].revents, it->second.events);
            fn = it->second.fn;
        }
        if (events == FdEvents::None || !fn)
            continue;
        (*fn)(events);
        served = true;
    }
    return served;
}

} // namespace fnd
