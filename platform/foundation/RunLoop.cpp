/*
 * Runs delayed callbacks and timers from one queue ordered by due time, on whichever thread drives
 * the loop. Scheduling stores an entry under the loop's lock and signals the loop; running takes
 * one due entry out under that lock and calls it unlocked, so callbacks can schedule and cancel
 * freely. Three maps (by due time and id, by id, by timer) describe the same entries and must
 * change together. Each thread gets its own loop on first use, and the first main() call makes the
 * caller's loop the main one.
 */
#include "foundation/RunLoop.h"

#include "foundation/ResetRegistry.h"
#include "foundation/RunLoopImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <sys/eventfd.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// NaN > 0 is false, so NaN becomes 0 just as negative delays do; a NaN due time would break the
// order of the queue's keys.
double sanitizedDelay(double delay)
{
    return delay > 0 ? delay : 0;
}

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<RunLoop*> s_main {nullptr};
thread_local RunLoop* t_current = nullptr;
thread_local std::unique_ptr<RunLoop> t_owned;

// Between tests the main loop forgets its work; its clock is the test environment's to set.
const RegisteredReset kReset {ResetStage::Foundation, [] { RunLoop::main().reset(); }};

} // namespace

// ---- The loop's state ----

RunLoop::Impl::Impl()
    : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

RunLoop::Impl::~Impl()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
}

// Keys sort by due time, then id: of two entries due at 5.0, the one scheduled first runs first.
// timerItems must be written before the move into items empties entry.timer.
RunLoop::ItemId RunLoop::Impl::insertLocked(double due, Entry entry)
{
    ItemId id = nextId++;
    if (entry.timer)
        timerItems[entry.timer.get()] = id;
    items.emplace(Key {due, id}, std::move(entry));
    dueOf.emplace(id, due);
    signalLocked();
    return id;
}

RunLoop::ItemId RunLoop::Impl::scheduleAfter(double delay, Entry entry)
{
    LockGuard guard(lock);
    return insertLocked(clock->now() + sanitizedDelay(delay), std::move(entry));
}

// The caller must hold the lock. dueOf turns the id into the full key that items needs, and the
// entry is handed back so that it can be run or destroyed after unlocking.
std::optional<RunLoop::Impl::Entry> RunLoop::Impl::extractLocked(ItemId id)
{
    auto due = dueOf.find(id);
    if (due == dueOf.end())
        return std::nullopt;
    auto node = items.extract(Key {due->second, id});
    dueOf.erase(due);
    if (node.empty())
        return std::nullopt;
    if (node.mapped().timer)
        timerItems.erase(node.mapped().timer.get());
    signalLocked(); // a sleeping loop may have nothing left now
    return std::move(node.mapped());
}

std::optional<RunLoop::Impl::Entry> RunLoop::Impl::extractTimerLocked(const Timer& timer)
{
    auto item = timerItems.find(&timer);
    if (item == timerItems.end())
        return std::nullopt;
    return extractLocked(item->second);
}

std::optional<std::pair<double, RunLoop::Impl::Entry>> RunLoop::Impl::popDue(double dueLimit, ItemId idLimit)
{
    LockGuard guard(lock);
    for (auto it = items.begin(); it != items.end() && it->first.first <= dueLimit; ++it) {
        if (it->first.second >= idLimit)
            continue;
        double due = it->first.first;
        auto entry = extractLocked(it->first.second);
        return std::pair {due, std::move(*entry)};
    }
    return std::nullopt;
}

void RunLoop::Impl::runEntry(double due, Entry& entry)
{
    if (entry.timer)
        entry.timer->fireFromLoop(due);
    else if (entry.fn)
        entry.fn();
}

double RunLoop::Impl::now() const
{
    LockGuard guard(lock);
    return clock->now();
}

// ---- Creation ----

RunLoop::RunLoop()
    : m_impl(std::make_unique<Impl>())
{
}

RunLoop::~RunLoop()
{
    // Releasing callbacks may schedule more work on this loop; drop that too.
    reset();
    for (int round = 0; round < 8 && pendingCount() > 0; ++round)
        reset();
    VirtualClock* virtualClock;
    {
        LockGuard guard(m_impl->lock);
        virtualClock = m_impl->virtualClock;
    }
    if (virtualClock)
        virtualClock->detach(this);
    if (t_current == this)
        t_current = nullptr;
}

RunLoop& RunLoop::main()
{
    // Never destroyed: threads may still post to it while the process exits.
    static RunLoop* loop = [] {
        // A loop the calling thread already has is promoted, so references to it and its queued
        // work stay valid; release() keeps the thread's exit from destroying it.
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
    // The clock is copied as it is now; a loop made before the main one exists keeps the clock it
    // was built with.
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
    // Keeps the previous clock alive until the function returns, since oldVirtual is a bare
    // pointer that detach() still needs.
    std::shared_ptr<Clock> old;
    if (isMain())
        detail::setWallClock(newVirtual ? clock : nullptr);
    {
        LockGuard guard(m_impl->lock);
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
    LockGuard guard(m_impl->lock);
    return m_impl->clock;
}

double RunLoop::now() const
{
    return m_impl->now();
}

void RunLoop::wake()
{
    LockGuard guard(m_impl->lock);
    m_impl->signalLocked();
}

// ---- Scheduling ----

RunLoop::ItemId RunLoop::performAfter(
    const void* target, std::string selector, Value argument, double delay, Task fn)
{
    // The target is only an address to compare with here, so an owner that fn uses must cancel its
    // performs before it goes.
    Impl::Entry entry;
    entry.kind = Impl::Entry::Kind::Perform;
    entry.target = target;
    entry.selector = std::move(selector);
    entry.argument = std::move(argument);
    entry.fn = std::move(fn);
    return m_impl->scheduleAfter(delay, std::move(entry));
}

void RunLoop::cancelPerforms(const void* target)
{
    m_impl->cancelWhere([&](const Impl::Entry& e) { return e.target == target; });
}

void RunLoop::cancelPerforms(const void* target, std::string_view selector)
{
    // Matches only performs scheduled with a default Value; one with another argument stays
    // queued, and hasPerforms still reports it.
    cancelPerforms(target, selector, Value());
}

void RunLoop::cancelPerforms(const void* target, std::string_view selector, const Value& argument)
{
    m_impl->cancelWhere([&](const Impl::Entry& e) {
        return e.target == target && e.selector == selector && e.argument == argument;
    });
}

bool RunLoop::hasPerforms(const void* target, std::string_view selector) const
{
    LockGuard guard(m_impl->lock);
    return std::any_of(m_impl->items.begin(), m_impl->items.end(), [&](const auto& item) {
        const Impl::Entry& e = item.second;
        return e.kind == Impl::Entry::Kind::Perform && e.target == target
            && (selector.empty() || e.selector == selector);
    });
}

RunLoop::ItemId RunLoop::post(Task fn, double delay)
{
    Impl::Entry entry;
    entry.fn = std::move(fn);
    return m_impl->scheduleAfter(delay, std::move(entry));
}

void RunLoop::cancel(ItemId id)
{
    // Declared before the guard, so it is destroyed after the unlock: freeing a callback may run
    // destructors that call back into this loop.
    std::optional<Impl::Entry> dropped;
    LockGuard guard(m_impl->lock);
    auto due = m_impl->dueOf.find(id);
    if (due == m_impl->dueOf.end())
        return;
    auto item = m_impl->items.find(Impl::Key {due->second, id});
    if (item == m_impl->items.end() || item->second.timer)
        return;
    dropped = m_impl->extractLocked(id);
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fn)
{
    std::shared_ptr<Timer> timer(new Timer(*this, interval, repeats, std::move(fn)));
    Impl::Entry entry;
    entry.kind = Impl::Entry::Kind::Timer;
    entry.timer = timer;
    // The queue shares ownership, so a waiting timer lives on even when the caller drops the
    // result.
    m_impl->scheduleAfter(timer->interval(), std::move(entry));
    return timer;
}

// ---- Running ----

std::size_t RunLoop::Impl::runDueItems()
{
    double dueLimit;
    ItemId idLimit;
    {
        LockGuard guard(lock);
        dueLimit = clock->now();
        // Fixing both limits before the first callback keeps the turn finite. On a virtual clock
        // at 10 with nextId 7, a callback reposting itself without delay gets id 7, also due at
        // 10; popDue skips it until the next turn.
        idLimit = nextId;
    }
    std::size_t count = 0;
    while (auto item = popDue(dueLimit, idLimit)) {
        runEntry(item->first, item->second);
        ++count;
    }
    return count;
}

RunLoop::Impl::TurnEnd RunLoop::Impl::runTurnsUntil(double date)
{
    for (;;) {
        bool onVirtualClock;
        {
            LockGuard guard(lock);
            // The turn that sees a stop request consumes it. Checking it before the queue lets an
            // emptied loop still report Stopped.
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
        // Virtual seconds do not measure real waiting. With date 5 and now 3, a steady clock waits
        // up to 2 seconds, while a virtual one waits without limit for a wake-up. A date already
        // reached gives 0, a mere poll.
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
    LockGuard guard(m_impl->lock);
    // The flag outlasts this call: with no run in progress, the next run() or runUntil() ends at
    // once unless reset() clears it first.
    m_impl->stopRequested = true;
    m_impl->signalLocked();
}

// ---- Test API ----

void RunLoop::advance(double seconds)
{
    VirtualClock* clock;
    double target;
    {
        LockGuard guard(m_impl->lock);
        clock = m_impl->virtualClock;
        target = m_impl->clock->now() + sanitizedDelay(seconds);
    }
    if (!clock) {
        runUntilIdle();
        return;
    }
    // From virtual time 10, advance(5) sets the target to 15. An item due at 12 moves the clock to
    // 12 and runs; if it posts with delay 2, that item is due at 14 and runs in this same call.
    // Overdue items run without moving the clock back.
    while (auto item = m_impl->popDue(target, std::numeric_limits<ItemId>::max())) {
        if (item->first > clock->now())
            clock->set(item->first);
        Impl::runEntry(item->first, item->second);
    }
    clock->set(target);
}

void RunLoop::runUntilIdle()
{
    // Work that callbacks post without delay runs too, while items not yet due stay queued, as the
    // clock is read anew but not moved.
    while (auto item = m_impl->popDue(now(), std::numeric_limits<ItemId>::max()))
        Impl::runEntry(item->first, item->second);
}

bool RunLoop::spinUntil(const std::function<bool()>& cond, double realTimeoutSeconds)
{
    // Short slices let cond notice changes by threads that do not wake the loop. The deadline is
    // real time, so it passes even while a virtual clock stands still.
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
    LockGuard guard(m_impl->lock);
    return m_impl->items.size();
}

void RunLoop::reset()
{
    // Swapped out under the lock but released after it, because freed callbacks may schedule on
    // this loop again. nextId is kept, so an id from before the reset cannot cancel a later item.
    std::map<Impl::Key, Impl::Entry> items;
    std::map<ItemId, Impl::FdSource> fds;
    {
        LockGuard guard(m_impl->lock);
        items.swap(m_impl->items);
        fds.swap(m_impl->fds);
        m_impl->dueOf.clear();
        m_impl->timerItems.clear();
        m_impl->stopRequested = false;
    }
    for (auto& [key, entry] : items)
        if (entry.timer)
            entry.timer->invalidate();
}

} // namespace fnd
