/*
 * Holds an operation's state queries, its dependencies and its cancelling. The phase is only read
 * here; cancel() sets the flag and hands over to the queue, which finishes an operation still
 * waiting.
 */
#include "foundation/Operation.h"

#include "foundation/OperationQueue.h"

namespace fnd {

void Operation::cancel()
{
    std::shared_ptr<OperationQueue> queue;
    {
        LockGuard guard(m_lock);
        if (m_cancelled || m_phase == Phase::Finished)
            return;
        m_cancelled = true;
        // Empty when the operation was never queued or its queue is gone; then only the flag is
        // set.
        queue = m_queue.lock();
    }
    m_changed.notify_all();
    auto self = weak_from_this().lock();
    // Called with m_lock released, because the queue takes its own lock first and then this one;
    // the reverse order could deadlock.
    if (queue && self)
        queue->operationCancelled(self);
}

bool Operation::isExecuting() const
{
    LockGuard guard(m_lock);
    return m_phase == Phase::Executing;
}

bool Operation::isFinished() const
{
    LockGuard guard(m_lock);
    return m_phase == Phase::Finished;
}

bool Operation::isReady() const
{
    // Works on a copy of the list, so this operation's lock is not held while each dependency's is
    // taken. No dependencies means ready.
    for (const auto& dependency : dependencies())
        if (!dependency->isFinished())
            return false;
    return true;
}

void Operation::addDependency(std::shared_ptr<Operation> operation)
{
    if (!operation || operation.get() == this)
        return;
    LockGuard guard(m_lock);
    m_dependencies.push_back(std::move(operation));
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    LockGuard guard(m_lock);
    return m_dependencies;
}

} // namespace fnd
