#pragma once

// ZelOperation: one piece of work that a ZelOperationQueue runs once on one of its threads, and that can
// call a target back on the main thread when it ends (the worker waits for that call). It also carries
// the operation state the queue schedules by: waiting, executing, finished, cancelled, dependencies.
//
// What is easy to get wrong: the main thread may itself be waiting for the queue (a cancel-all), so a
// worker waiting for the main thread would never return. A cancel therefore ends that wait at once, and a
// cancelled operation's completion is only posted, never waited for; it still runs, later, on the main
// thread.

#include "foundation/Value.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class ZelOperationQueue;

class ZelOperation : public std::enable_shared_from_this<ZelOperation> {
public:
    // A completion: the target's operation, called with the operation as its one argument.
    using Callback = std::function<void(ZelOperation&)>;

    ZelOperation() = default;
    virtual ~ZelOperation() = default;
    ZelOperation(const ZelOperation&) = delete;
    ZelOperation& operator=(const ZelOperation&) = delete;

    // The work, on a queue thread. The base performs the completion unless cancelled, then clears it.
    virtual void main();
    // Adds the operation to the shared pool.
    void startRun();
    virtual void cancel() { operationCancel(); }
    fnd::Dictionary& getUserData();
    void addDependencyWithOperations(const std::vector<std::shared_ptr<ZelOperation>>& operations);
    void addDependencyWithOperationQueue(const ZelOperationQueue* queue);
    // The platform operation's cancel, whatever cancel() does in a subclass.
    void operationCancel();
    template<typename T> void setCallbackSelector(void (T::*sel)(ZelOperation&), std::shared_ptr<T> target)
    {
        T* receiver = target.get();
        setCallback(sel && receiver ? Callback([receiver, sel](ZelOperation& op) { (receiver->*sel)(op); })
                                    : Callback(),
            std::move(target));
    }
    // The same with any callable; the target is kept alive until the callback is cleared.
    void setCallback(Callback callback, std::shared_ptr<void> target);
    void unsetCallbackSelector();
    // With both a callback and a target: calls it on the main thread and waits until it has returned
    // (directly when already there); a cancelled operation only posts it.
    void HandleCallback();

    // The platform operation's state.
    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const;
    bool isFinished() const;
    // Every dependency has finished (a cancelled dependency that never ran counts as finished).
    bool isReady() const;
    void addDependency(std::shared_ptr<ZelOperation> operation);
    std::vector<std::shared_ptr<ZelOperation>> dependencies() const;

protected:
    // The operation's own lock: it guards the state below and what subclasses keep beside it, and is held
    // only for short steps, never while a hook, a callback or another object's lock runs.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool isFinishedLocked() const { return m_phase == Phase::Finished; }

private:
    friend class ZelOperationQueue;
    enum class Phase { Idle, Waiting, Executing, Finished };

    // Called by the queue on its thread, with none of its locks held.
    void runFromQueue();

    Callback m_callback; // guarded by m_lock
    std::shared_ptr<void> m_callbackTarget; // guarded by m_lock
    std::optional<fnd::Dictionary> m_userData;
    std::vector<std::shared_ptr<ZelOperation>> m_dependencies; // guarded by m_lock
    std::weak_ptr<ZelOperationQueue> m_queue; // guarded by m_lock
    // Set by the queue (its lock, then this one).
    Phase m_phase {Phase::Idle}; // guarded by m_lock
    std::thread::id m_runningThread; // guarded by m_lock
    std::atomic<bool> m_cancelled {false};
};
