#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr double kSmallestTimerInterval = 0.0001;

double sanitizedDelay(double delay)
{
    return delay > 0 ? delay : 0;
}

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

std::atomic<RunLoop*> s_main {nullptr};
thread_local RunLoop* t_current = nullptr;
thread_local std::unique_ptr<RunLoop> t_owned;

} // namespace

// ---- Clocks ----

double SteadyClock::now() const
{
    return realNow();
}

double VirtualClock::now() const
{
    return m_now.load();
}

void VirtualClock::set(double t)
{
    std::lock_guard guard(m_loopsLock);
    if (t > m_now.load())
        m_now.store(t);
    for (RunLoop* loop : m_loops)
        loop->wake();
}

void VirtualClock::attach(RunLoop* loop)
{
    std::lock_guard guard(m_loopsLock);
    m_loops.push_back(loop);
}

void VirtualClock::detach(RunLoop* loop)
{
    std::lock_guard guard(m_loopsLock);
    std::erase(m_loops, loop);
}

// ---- The loop's state ----

namespace {

struct Entry {
    enum class Kind { Post, Perform, Timer };
    Kind kind {Kind::Post};
    const void* target {nullptr};
    std::string selector;
    Value argument;
    RunLoop::Task fn;
    std::shared_ptr<Timer> timer;
};

struct FdSource {
    int fd {-1};
    FdEvents events {FdEvents::None};
    std::shared_ptr<std::function<void(FdEvents)>> fn;
};

// Due time first, then the order of scheduling.
using Key = std::pair<double, RunLoop::ItemId>;

} // namespace

struct RunLoop::Impl {
    mutable std::mutex lock;
    std::shared_ptr<Clock> clock {std::make_shared<SteadyClock>()};
    VirtualClock* virtualClock {nullptr};
    std::map<Key, Entry> items;
    std::unordered_map<ItemId, double> dueOf;
    std::map<ItemId, FdSource> fds;
    ItemId nextId {1};
    bool stopRequested {false};
    bool sleeping {false};
    int wakeFd {-1};
    std::thread::id owner {std::this_thread::get_id()};

    // Called with the lock held.
    void signalLocked()
    {
        if (!sleeping || wakeFd < 0)
            return;
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    ItemId insertLocked(double due, Entry entry)
    {
        ItemId id = nextId++;
        if (entry.timer)
            entry.timer->m_item = id;
        items.emplace(Key {due, id}, std::move(entry));
        dueOf.emplace(id, due);
        signalLocked();
        return id;
    }

    // Due `delay` seconds from now (at once for 0 or less).
    ItemId scheduleAfter(double delay, Entry entry)
    {
        std::lock_guard guard(lock);
        return insertLocked(clock->now() + sanitizedDelay(delay), std::move(entry));
    }

    std::optional<Entry> extractLocked(ItemId id)
    {
        auto due = dueOf.find(id);
        if (due == dueOf.end())
            return std::nullopt;
        auto node = items.extract(Key {due->second, id});
        dueOf.erase(due);
        if (node.empty())
            return std::nullopt;
        if (node.mapped().timer)
            node.mapped().timer->m_item = 0;
        signalLocked(); // a sleeping loop may have nothing left now
        return std::move(node.mapped());
    }

    // The earliest item due at or before `dueLimit` that was scheduled before `idLimit`.
    std::optional<std::pair<double, Entry>> popDue(double dueLimit, ItemId idLimit)
    {
        std::lock_guard guard(lock);
        for (auto it = items.begin(); it != items.end() && it->first.first <= dueLimit; ++it) {
            if (it->first.second >= idLimit)
                continue;
            double due = it->first.first;
            auto entry = extractLocked(it->first.second);
            return std::pair {due, std::move(*entry)};
        }
        return std::nullopt;
    }

    static void runEntry(double due, Entry& entry)
    {
        if (entry.timer)
            entry.timer->fireFromLoop(due);
        else if (entry.fn)
            entry.fn();
    }

    double now() const
    {
        std::lock_guard guard(lock);
        return clock->now();
    }
    std::size_t runDueItems();
    // With untilEmpty, an empty loop does not sleep (the caller returns "nothing left").
    bool waitAndServe(double maxWait, bool untilEmpty = false);
    enum class TurnEnd { Stopped, NothingLeft, Handled, DateReached };
    TurnEnd runTurnsUntil(double date);

    template<typename Pred> void cancelWhere(Pred pred)
    {
        std::vector<Entry> dropped; // released after the lock: callbacks may own objects that reschedule
        {
            std::lock_guard guard(lock);
            for (auto it = items.begin(); it != items.end();) {
                if (it->second.kind == Entry::Kind::Perform && pred(it->second)) {
                    dueOf.erase(it->first.second);
                    dropped.push_back(std::move(it->second));
                    it = items.erase(it);
                } else {
                    ++it;
                }
            }
            if (!dropped.empty())
                signalLocked();
        }
    }
};

// ---- Timer ----

Timer::Timer(RunLoop& loop, double interval, bool repeats, Callback fn)
    : m_loop(&loop)
    , m_interval(interval > 0 ? interval : kSmallestTimerInterval)
    , m_repeats(repeats)
    , m_fn(std::make_shared<Callback>(std::move(fn)))
{
}

void Timer::invalidate()
{
    auto self = weak_from_this().lock();
    std::shared_ptr<Callback> released;
    std::optional<Entry> removed;
    std::lock_guard guard(m_lock);
    if (!m_valid.exchange(false))
        return;
    released = std::move(m_fn);
    if (m_loop) {
        std::lock_guard loopGuard(m_loop->m_impl->lock);
        if (m_item)
            removed = m_loop->m_impl->extractLocked(m_item);
    }
}

std::shared_ptr<Timer::Callback> Timer::liveCallback() const
{
    std::lock_guard guard(m_lock);
    return m_valid ? m_fn : nullptr;
}

void Timer::fire()
{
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
    std::lock_guard guard(m_lock);
    if (!m_valid || !m_loop)
        return;
    if (!m_repeats) {
        m_valid = false;
        released = std::move(m_fn);
        return;
    }
    RunLoop::Impl& impl = *m_loop->m_impl;
    std::lock_guard loopGuard(impl.lock);
    double now = impl.clock->now();
    double next = due + m_interval;
    if (next <= now) {
        next = due + (std::floor((now - due) / m_interval) + 1) * m_interval;
        while (next <= now)
            next += m_interval;
    }
    Entry entry;
    entry.kind = Entry::Kind::Timer;
    entry.timer = shared_from_this();
    impl.insertLocked(next, std::move(entry));
}

// ---- RunLoop: creation ----

RunLoop::RunLoop()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop()
{
    // Releasing callbacks may schedule more work on this loop; drop that too.
    reset();
    for (int round = 0; round < 8 && pendingCount() > 0; ++round)
        reset();
    if (m_impl->virtualClock)
        m_impl->virtualClock->detach(this);
    if (m_impl->wakeFd >= 0)
        ::close(m_impl->wakeFd);
    if (t_current == this)
        t_current = nullptr;
}

RunLoop& RunLoop::main()
{
    // Never destroyed: threads may still post to it while the process exits.
    static RunLoop* loop = [] {
        RunLoop* created = t_owned ? t_owned.release() : new RunLoop();
        t_current = created;
        s_main.store(created);
        return created;
    }();
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (t_current)
        return *t_current;
    t_owned.reset(new RunLoop());
    if (RunLoop* mainLoop = s_main.load())
        t_owned->setClock(mainLoop->clock());
    t_current = t_owned.get();
    return *t_current;
}

bool RunLoop::isCurrent() const
{
    return m_impl->owner == std::this_thread::get_id();
}

bool RunLoop::isMain() const
{
    return this == s_main.load();
}

// ---- Clock ----

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<SteadyClock>();
    auto* newVirtual = dynamic_cast<VirtualClock*>(clock.get());
    VirtualClock* oldVirtual = nullptr;
    std::shared_ptr<Clock> old;
    {
        std::lock_guard guard(m_impl->lock);
        old = std::move(m_impl->clock);
        oldVirtual = m_impl->virtualClock;
        m_impl->clock = std::move(clock);
        m_impl->virtualClock = newVirtual;
    }
    if (oldVirtual == newVirtual)
        return;
    if (oldVirtual)
        oldVirtual->detach(this);
    if (newVirtual)
        newVirtual->attach(this);
}

std::shared_ptr<Clock> RunLoop::clock() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->clock;
}

double RunLoop::now() const
{
    return m_impl->now();
}

void RunLoop::wake()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->signalLocked();
}

// ---- Scheduling ----

RunLoop::ItemId RunLoop::performAfter(
    const void* target, std::string selector, Value argument, double delay, Task fn)
{
    Entry entry;
    entry.kind = Entry::Kind::Perform;
    entry.target = target;
    entry.selector = std::move(selector);
    entry.argument = std::move(argument);
    entry.fn = std::move(fn);
    return m_impl->scheduleAfter(delay, std::move(entry));
}

void RunLoop::cancelPerforms(const void* target)
{
    m_impl->cancelWhere([&](const Entry& e) { return e.target == target; });
}

void RunLoop::cancelPerforms(const void* target, std::string_view selector)
{
    cancelPerforms(target, selector, Value());
}

void RunLoop::cancelPerforms(const void* target, std::string_view selector, const Value& argument)
{
    m_impl->cancelWhere([&](const Entry& e) {
        return e.target == target && e.selector == selector && e.argument == argument;
    });
}

bool RunLoop::hasPerforms(const void* target, std::string_view selector) const
{
    std::lock_guard guard(m_impl->lock);
    return std::any_of(m_impl->items.begin(), m_impl->items.end(), [&](const auto& item) {
        const Entry& e = item.second;
        return e.kind == Entry::Kind::Perform && e.target == target
            && (selector.empty() || e.selector == selector);
    });
}

RunLoop::ItemId RunLoop::post(Task fn, double delay)
{
    Entry entry;
    entry.fn = std::move(fn);
    return m_impl->scheduleAfter(delay, std::move(entry));
}

void RunLoop::cancel(ItemId id)
{
    std::optional<Entry> dropped;
    std::lock_guard guard(m_impl->lock);
    auto due = m_impl->dueOf.find(id);
    if (due == m_impl->dueOf.end())
        return;
    auto item = m_impl->items.find(Key {due->second, id});
    if (item == m_impl->items.end() || item->second.timer)
        return;
    dropped = m_impl->extractLocked(id);
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fn)
{
    std::shared_ptr<Timer> timer(new Timer(*this, interval, repeats, std::move(fn)));
    Entry entry;
    entry.kind = Entry::Kind::Timer;
    entry.timer = timer;
    m_impl->scheduleAfter(timer->interval(), std::move(entry));
    return timer;
}

// ---- Main-thread hand-off ----

namespace {

// Shared by the waiting thread and the posted work, so that either may outlive the other.
struct Handoff {
    enum class State { Pending, Running, Done, Dropped, Abandoned };
    std::mutex lock;
    std::condition_variable changed;
    State state {State::Pending};
};

// Owned by the posted work: when the work is dropped unrun (the loop was reset), the waiter is released.
struct HandoffGuard {
    explicit HandoffGuard(std::shared_ptr<Handoff> h) : handoff(std::move(h)) { }
    std::shared_ptr<Handoff> handoff;
    ~HandoffGuard()
    {
        std::lock_guard guard(handoff->lock);
        if (handoff->state == Handoff::State::Pending)
            handoff->state = Handoff::State::Dropped;
        handoff->changed.notify_all();
    }
};

bool runOnMainAndWait(RunLoop::Task fn, std::optional<double> timeoutSeconds)
{
    RunLoop& mainLoop = RunLoop::main();
    if (mainLoop.isCurrent()) {
        fn();
        return true;
    }
    auto handoff = std::make_shared<Handoff>();
    auto guard = std::make_shared<HandoffGuard>(handoff);
    mainLoop.post([guard, fn = std::move(fn)] {
        Handoff& h = *guard->handoff;
        {
            std::lock_guard lock(h.lock);
            if (h.state != Handoff::State::Pending)
                return;
            h.state = Handoff::State::Running;
        }
        fn();
        std::lock_guard lock(h.lock);
        h.state = Handoff::State::Done;
        h.changed.notify_all();
    });
    guard.reset();
    using State = Handoff::State;
    std::unique_lock lock(handoff->lock);
    auto settled = [&] { return handoff->state == State::Done || handoff->state == State::Dropped; };
    if (timeoutSeconds) {
        auto timeout = std::chrono::duration<double>(std::max(0.0, *timeoutSeconds));
        if (!handoff->changed.wait_for(lock, timeout, settled) && handoff->state == State::Pending) {
            handoff->state = State::Abandoned;
            return false;
        }
    }
    // A started fn may use the caller's stack: wait for it even past the timeout.
    handoff->changed.wait(lock, settled);
    return handoff->state == State::Done;
}

} // namespace

void RunLoop::postToMainAndWait(Task fn)
{
    runOnMainAndWait(std::move(fn), std::nullopt);
}

bool RunLoop::postToMainAndWait(Task fn, double timeoutSeconds)
{
    return runOnMainAndWait(std::move(fn), timeoutSeconds);
}

// ---- File-descriptor sources ----

RunLoop::ItemId RunLoop::addFdSource(int fd, FdEvents events, std::function<void(FdEvents ready)> fn)
{
    std::lock_guard guard(m_impl->lock);
    ItemId id = m_impl->nextId++;
    m_impl->fds.emplace(
        id, FdSource {fd, events, std::make_shared<std::function<void(FdEvents)>>(std::move(fn))});
    m_impl->signalLocked();
    return id;
}

void RunLoop::updateFdSource(ItemId id, FdEvents events)
{
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->fds.find(id);
    if (it == m_impl->fds.end())
        return;
    it->second.events = events;
    m_impl->signalLocked();
}

void RunLoop::removeFdSource(ItemId id)
{
    std::shared_ptr<std::function<void(FdEvents)>> released;
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->fds.find(id);
    if (it == m_impl->fds.end())
        return;
    released = std::move(it->second.fn);
    m_impl->fds.erase(it);
    m_impl->signalLocked();
}

// ---- Running ----

// Runs what is due now and was scheduled before the turn began; returns how many ran.
std::size_t RunLoop::Impl::runDueItems()
{
    double dueLimit;
    ItemId idLimit;
    {
        std::lock_guard guard(lock);
        dueLimit = clock->now();
        idLimit = nextId;
    }
    std::size_t count = 0;
    while (auto item = popDue(dueLimit, idLimit)) {
        runEntry(item->first, item->second);
        ++count;
    }
    return count;
}

// Sleeps up to maxWait seconds of real time (less when an item falls due sooner on a real clock, none when
// one is due already) for fd events or a wake-up, then serves the ready sources. True when a source ran.
bool RunLoop::Impl::waitAndServe(double maxWait, bool untilEmpty)
{
    std::vector<pollfd> polled;
    std::vector<ItemId> ids;
    {
        std::lock_guard guard(lock);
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
    timespec* timeoutPtr = nullptr;
    if (maxWait != kForever) {
        double whole = std::floor(maxWait);
        timeout.tv_sec = static_cast<time_t>(std::min(whole, 1e9));
        timeout.tv_nsec = static_cast<long>((maxWait - whole) * 1e9);
        timeoutPtr = &timeout;
    }
    int ready = ::ppoll(polled.data(), polled.size(), timeoutPtr, nullptr);
    {
        std::lock_guard guard(lock);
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
            std::lock_guard guard(lock);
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

RunLoop::Impl::TurnEnd RunLoop::Impl::runTurnsUntil(double date)
{
    for (;;) {
        bool onVirtualClock;
        {
            std::lock_guard guard(lock);
            if (stopRequested) {
                stopRequested = false;
                return TurnEnd::Stopped;
            }
            if (items.empty() && fds.empty())
                return TurnEnd::NothingLeft;
            onVirtualClock = virtualClock != nullptr;
        }
        if (runDueItems() > 0)
            return TurnEnd::Handled;
        double remaining = date - now();
        if (waitAndServe(remaining > 0 ? (onVirtualClock ? kForever : remaining) : 0, true))
            return TurnEnd::Handled;
        if (now() >= date) {
            runDueItems();
            return TurnEnd::DateReached;
        }
    }
}

bool RunLoop::runUntil(double date)
{
    return m_impl->runTurnsUntil(date) != Impl::TurnEnd::NothingLeft;
}

void RunLoop::runOnce(double maxWaitSeconds)
{
    m_impl->runDueItems();
    m_impl->waitAndServe(maxWaitSeconds);
}

void RunLoop::run()
{
    for (;;) {
        switch (m_impl->runTurnsUntil(kForever)) {
        case Impl::TurnEnd::Stopped:
            return;
        case Impl::TurnEnd::NothingLeft:
            m_impl->waitAndServe(kForever);
            break;
        default:
            break;
        }
    }
}

void RunLoop::stop()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->stopRequested = true;
    m_impl->signalLocked();
}

// ---- Test API ----

void RunLoop::advance(double seconds)
{
    VirtualClock* clock;
    double target;
    {
        std::lock_guard guard(m_impl->lock);
        clock = m_impl->virtualClock;
        target = m_impl->clock->now() + sanitizedDelay(seconds);
    }
    if (!clock) {
        runUntilIdle();
        return;
    }
    while (auto item = m_impl->popDue(target, std::numeric_limits<ItemId>::max())) {
        if (item->first > clock->now())
            clock->set(item->first);
        Impl::runEntry(item->first, item->second);
    }
    clock->set(target);
}

void RunLoop::runUntilIdle()
{
    while (auto item = m_impl->popDue(now(), std::numeric_limits<ItemId>::max()))
        Impl::runEntry(item->first, item->second);
}

bool RunLoop::spinUntil(const std::function<bool()>& cond, double realTimeoutSeconds)
{
    constexpr double kSlice = 0.02;
    double deadline = realNow() + std::max(0.0, realTimeoutSeconds);
    while (!cond()) {
        double left = deadline - realNow();
        if (left <= 0)
            return cond();
        runOnce(std::min(left, kSlice));
    }
    return true;
}

std::size_t RunLoop::pendingCount() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->items.size();
}

void RunLoop::reset()
{
    std::map<Key, Entry> items;
    std::map<ItemId, FdSource> fds;
    {
        std::lock_guard guard(m_impl->lock);
        items.swap(m_impl->items);
        fds.swap(m_impl->fds);
        m_impl->dueOf.clear();
        m_impl->stopRequested = false;
        for (auto& [key, entry] : items)
            if (entry.timer)
                entry.timer->m_item = 0;
    }
    for (auto& [key, entry] : items)
        if (entry.timer)
            entry.timer->invalidate();
}

// ---- Thread ----

Thread::~Thread()
{
    if (!m_thread || !m_thread->joinable())
        return;
    if (m_thread->get_id() == std::this_thread::get_id()) {
        m_thread->detach();
        return;
    }
    cancel();
    m_thread->join();
}

void Thread::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<std::thread>([this] {
        m_body(*this);
        m_finished = true;
    });
}

void Thread::join()
{
    if (m_thread && m_thread->joinable() && m_thread->get_id() != std::this_thread::get_id())
        m_thread->join();
}

} // namespace fnd
