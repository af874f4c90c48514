#pragma once

// ZelURLConnPool: a pool of fetch operations over an operation queue; the shared pool runs at most five
// at once. After cancelAll it refuses new operations (each is cancelled at once, so its user hears of it)
// until reset. A pool that goes away cancels what it still holds and waits for the running ones.
//
// ZelOperationQueue: the operation queue under it. It runs each operation on one of its own threads, in
// the order added, once the operation's dependencies have finished, and never more at once than its limit.
// The threads stay for later operations, so their run loops (and the connections cached on them) do too.
//
// What is easy to get wrong: waiting for operations must never hold a lock that a finishing operation takes,
// and must not wait for the operation that runs on the waiting thread itself (a cancel-all started by an
// operation's own end, or by a hook running inside it).

#include "kit/ZelOperation.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ZelOperationQueue : public std::enable_shared_from_this<ZelOperationQueue> {
public:
    // The platform's default limit: as many at once as the system sees fit.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;
    using FinishedObserver = std::function<void(const std::shared_ptr<ZelOperation>&)>;

    static std::shared_ptr<ZelOperationQueue> create();
    // Cancels what is left and waits for the executing operations (they end as cancelled).
    ~ZelOperationQueue();
    ZelOperationQueue(const ZelOperationQueue&) = delete;
    ZelOperationQueue& operator=(const ZelOperationQueue&) = delete;

    // An operation already in a queue, or finished, is not added. The observer runs on the finishing
    // thread once the operation counts as finished, before it leaves the queue.
    bool addOperation(std::shared_ptr<ZelOperation> operation, FinishedObserver observer = {});
    // Waiting and executing operations, in the order added.
    std::vector<std::shared_ptr<ZelOperation>> operations() const;
    std::size_t operationCount() const;
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    // Waiting operations first, so that no thread freed by a cancel starts one of them.
    void cancelAllOperations();
    static void cancelWaitingFirst(const std::vector<std::shared_ptr<ZelOperation>>& operations);
    // Until every operation has finished, except the one running on the calling thread.
    void waitUntilAllOperationsAreFinished();
    // Operations executing right now (for watching the limit).
    int executingCount() const;

private:
    friend class ZelOperation;
    struct Core;
    struct Passkey { };

public:
    explicit ZelOperationQueue(Passkey);

private:
    void operationCancelled(const std::shared_ptr<ZelOperation>& operation);

    std::shared_ptr<Core> m_core;
};

class ZelURLConnPool : public std::enable_shared_from_this<ZelURLConnPool> {
public:
    static std::shared_ptr<ZelURLConnPool> sharedPool();
    // The platform's default limit, one at a time, five, n.
    static std::shared_ptr<ZelURLConnPool> init();
    static std::shared_ptr<ZelURLConnPool> initForQueue();
    static std::shared_ptr<ZelURLConnPool> initForPool();
    static std::shared_ptr<ZelURLConnPool> initForPoolWithMaxRunningCount(int count);

    // False when refused (after cancelAll, until reset): the operation is then cancelled at once.
    bool addOperation(std::shared_ptr<ZelOperation> operation);
    // Cancels every operation, refuses new ones and waits until all have finished (except one running
    // on the calling thread). The main thread may call it while operations wait for it.
    void cancelAll();
    bool isCancel() const;
    void reset();
    int maxRunningCount() const;
    // Operations in the queue, waiting ones included.
    int runningCount() const;
    // With inImmediate, the operations from position count on are cancelled and, when asked for,
    // handed back in queue order.
    void setMaxRunningCount(int count, bool inImmediate,
        std::vector<std::shared_ptr<ZelOperation>>* cancelledOperations = nullptr);
    const std::shared_ptr<ZelOperationQueue>& operationQueue() const { return m_operationQueue; }

private:
    struct Passkey { };

public:
    ZelURLConnPool(Passkey, int maxCount);

private:
    // The "isFinished" observation of one operation.
    void observeValueForKeyPath(const std::shared_ptr<ZelOperation>& operation);

    mutable std::mutex m_lock; // the pool's lock
    std::shared_ptr<ZelOperationQueue> m_operationQueue;
    bool m_isCancel {false}; // guarded by m_lock
};
