#pragma once

// The state of one run loop, shared by the loop (RunLoop.cpp), its wait on descriptors (RunLoopPoll.cpp)
// and its timers (Timer.cpp). Internal to the foundation library.
//
// Everything a second thread may touch is guarded by `lock`. Callbacks never run with it held: work is
// taken out under the lock and run after, and what a cancel or reset drops is released after the lock too,
// since a callback may own objects whose destructors schedule more work.

#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"

#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {

namespace runloop {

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

} // namespace runloop

struct RunLoop::Impl {
    using Entry = runloop::Entry;
    using FdSource = runloop::FdSource;
    using Key = runloop::Key;

    Impl();
    ~Impl();

    mutable Mutex lock;
    std::shared_ptr<Clock> clock RT_GUARDED_BY(lock) {std::make_shared<SteadyClock>()};
    VirtualClock* virtualClock RT_GUARDED_BY(lock) {nullptr};
    std::map<Key, Entry> items RT_GUARDED_BY(lock);
    std::unordered_map<ItemId, double> dueOf RT_GUARDED_BY(lock);
    // The queued item of each scheduled timer.
    std::unordered_map<const Timer*, ItemId> timerItems RT_GUARDED_BY(lock);
    std::map<ItemId, FdSource> fds RT_GUARDED_BY(lock);
    ItemId nextId RT_GUARDED_BY(lock) {1};
    bool stopRequested RT_GUARDED_BY(lock) {false};
    bool sleeping RT_GUARDED_BY(lock) {false};
    const int wakeFd;
    const std::thread::id owner {std::this_thread::get_id()};

    // Wakes the loop when it sleeps in its wait (RunLoopPoll.cpp).
    void signalLocked() RT_REQUIRES(lock);

    ItemId insertLocked(double due, Entry entry) RT_REQUIRES(lock);
    // Due `delay` seconds from now (at once for 0 or less).
    ItemId scheduleAfter(double delay, Entry entry) RT_EXCLUDES(lock);
    std::optional<Entry> extractLocked(ItemId id) RT_REQUIRES(lock);
    // The timer's queued item, if it has one.
    std::optional<Entry> extractTimerLocked(const Timer& timer) RT_REQUIRES(lock);
    // The earliest item due at or before `dueLimit` that was scheduled before `idLimit`.
    std::optional<std::pair<double, Entry>> popDue(double dueLimit, ItemId idLimit) RT_EXCLUDES(lock);
    static void runEntry(double due, Entry& entry);

    double now() const RT_EXCLUDES(lock);
    // Runs what is due now and was scheduled before the turn began; returns how many ran.
    std::size_t runDueItems() RT_EXCLUDES(lock);
    // Sleeps up to maxWait seconds of real time for fd events or a wake-up, then serves the ready sources;
    // true when a source ran. With untilEmpty, an empty loop does not sleep (the caller returns "nothing
    // left").
    bool waitAndServe(double maxWait, bool untilEmpty = false) RT_EXCLUDES(lock);
    enum class TurnEnd { Stopped, NothingLeft, Handled, DateReached };
    TurnEnd runTurnsUntil(double date) RT_EXCLUDES(lock);

    // Cancels the performs the predicate picks; their callbacks are released after the lock.
    template<typename Pred> void cancelWhere(Pred pred) RT_EXCLUDES(lock)
    {
        std::vector<Entry> dropped;
        LockGuard guard(lock);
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
};

} // namespace fnd
