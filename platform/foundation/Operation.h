#pragma once

// fnd::Operation: one piece of work that an OperationQueue runs once, on one of the queue's threads, once
// every operation it depends on has finished. Its state moves one way: idle → waiting (in a queue) →
// executing → finished; a cancel marks it cancelled at any time, and one still waiting then finishes at once
// without running. Subclasses put the work in main() and may override cancel() to stop it early; the
// operation's own lock (m_lock) also guards what a subclass keeps beside the state.
//
// What is easy to get wrong: cancel() may come from any thread, while main() runs elsewhere; main() must look
// at isCancelled() itself. The lock is held only for short steps, never while main(), a hook or another
// object's lock runs (the queue takes its own lock first, then an operation's).

#include "foundation/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

namespace fnd {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation() = default;
    virtual ~Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // The work, on a queue thread; the base does nothing.
    virtual void main() { }
    // Marks the operation cancelled (once, and not after it finished); a waiting one finishes at once, on
    // the cancelling thread. Overrides stop their work and call the base.
    virtual void cancel();

    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const RT_EXCLUDES(m_lock);
    bool isFinished() const RT_EXCLUDES(m_lock);
    // Every dependency has finished (a cancelled dependency that never ran counts as finished).
    bool isReady() const RT_EXCLUDES(m_lock);

    // An operation never depends on itself.
    void addDependency(std::shared_ptr<Operation> operation) RT_EXCLUDES(m_lock);
    std::vector<std::shared_ptr<Operation>> dependencies() const RT_EXCLUDES(m_lock);

protected:
    bool isFinishedLocked() const RT_REQUIRES(m_lock) { return m_phase == Phase::Finished; }

    mutable Mutex m_lock;
    // Notified whenever the state changes (cancelled, finished); waits go through fnd::UniqueLock on m_lock.
    std::condition_variable m_changed;

private:
    friend class OperationQueue;
    enum class Phase { Idle, Waiting, Executing, Finished };

    std::vector<std::shared_ptr<Operation>> m_dependencies RT_GUARDED_BY(m_lock);
    std::weak_ptr<OperationQueue> m_queue RT_GUARDED_BY(m_lock);
    Phase m_phase RT_GUARDED_BY(m_lock) {Phase::Idle};
    std::thread::id m_runningThread RT_GUARDED_BY(m_lock);
    std::atomic<bool> m_cancelled {false};
};

} // namespace fnd
