#pragma once

// fnd::OperationQueue: runs operations on threads of its own, in the order added, each once its dependencies
// have finished, never more at once than its limit. Its threads stay for later operations, so their run
// loops (and the connections cached on them) do too; each keeps the main run loop's clock, so the time-outs
// of the work they run follow the same clock as everything else.
//
// What is easy to get wrong: waiting for operations must never hold a lock that a finishing operation takes,
// and must not wait for the operation that runs on the waiting thread itself (a cancel-all started by an
// operation's own end, or by a hook running inside it). The queue may go while one of its own threads runs
// the last operation that holds it: that thread is then let go rather than joined.

#include "foundation/Operation.h"
#include "foundation/ThreadSafety.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace fnd {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    // As many at once as the system sees fit.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;
    // Runs on the finishing thread once the operation counts as finished, before it leaves the queue.
    using FinishedObserver = std::function<void(const std::shared_ptr<Operation>&)>;

    static std::shared_ptr<OperationQueue> create();
    // Cancels what is left and waits for the executing operations (they end as cancelled).
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // An operation already in a queue, or finished, is not added (false). One cancelled before it came
    // finishes at once without running.
    bool addOperation(std::shared_ptr<Operation> operation, FinishedObserver observer = {});
    // Waiting and executing operations, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    void cancelAllOperations();
    // Cancels the waiting ones first, so that no thread a cancel frees starts one of them.
    static void cancelWaitingFirst(const std::vector<std::shared_ptr<Operation>>& operations);
    // Until every operation has finished, except one running on the calling thread.
    void waitUntilAllOperationsAreFinished();
    // Operations executing right now.
    int executingCount() const;

private:
    friend class Operation;
    struct Core;
    struct Passkey { };

public:
    explicit OperationQueue(Passkey);

private:
    void operationCancelled(const std::shared_ptr<Operation>& operation);

    std::shared_ptr<Core> m_core;
};

} // namespace fnd
