#pragma once

// ZelURLConnPool: a pool of fetch operations over a platform operation queue; the shared pool runs at most
// five at once. After cancelAll it refuses new operations (each is cancelled at once, so its user hears of
// it) until reset.
//
// What is easy to get wrong: the pool's lock is held only for its own short steps, never while it waits for
// the queue or cancels an operation, because an operation's failure path (on its own thread, while a
// cancel-all waits for it) may come back to the pool, to add a retry or to ask for its state.

#include "kit/ZelOperation.h"

#include "foundation/OperationQueue.h"
#include "foundation/ThreadSafety.h"

#include <memory>
#include <vector>

class ZelURLConnPool : public std::enable_shared_from_this<ZelURLConnPool> {
public:
    static std::shared_ptr<ZelURLConnPool> sharedPool();
    // The platform's default limit, one at a time, five, n.
    static std::shared_ptr<ZelURLConnPool> init();
    static std::shared_ptr<ZelURLConnPool> initForQueue();
    static std::shared_ptr<ZelURLConnPool> initForPool();
    static std::shared_ptr<ZelURLConnPool> initForPoolWithMaxRunningCount(int count);

    // False when refused (after cancelAll, until reset): the operation is then cancelled at once.
    bool addOperation(std::shared_ptr<ZelOperation> operation) RT_EXCLUDES(m_lock);
    // Cancels every operation, refuses new ones and waits until all have finished (except one running
    // on the calling thread). The main thread may call it while operations wait for it.
    void cancelAll() RT_EXCLUDES(m_lock);
    bool isCancel() const RT_EXCLUDES(m_lock);
    void reset() RT_EXCLUDES(m_lock);
    int maxRunningCount() const RT_EXCLUDES(m_lock);
    // Operations in the queue, waiting ones included.
    int runningCount() const RT_EXCLUDES(m_lock);
    // With inImmediate, the operations from position count on are cancelled and, when asked for,
    // handed back in queue order.
    void setMaxRunningCount(int count, bool inImmediate,
        std::vector<std::shared_ptr<ZelOperation>>* cancelledOperations = nullptr) RT_EXCLUDES(m_lock);
    const std::shared_ptr<fnd::OperationQueue>& operationQueue() const { return m_operationQueue; }

private:
    struct Passkey { };

public:
    ZelURLConnPool(Passkey, int maxCount);

private:
    // The "isFinished" observation of one operation.
    void observeValueForKeyPath(const std::shared_ptr<fnd::Operation>& operation);

    mutable fnd::Mutex m_lock; // the pool's lock
    const std::shared_ptr<fnd::OperationQueue> m_operationQueue;
    bool m_isCancel RT_GUARDED_BY(m_lock) {false};
};
