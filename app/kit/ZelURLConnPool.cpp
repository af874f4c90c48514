/*
 * Wraps an operation queue with a refusal flag and a watch on each operation's end. addOperation
 * and cancelAll take the same lock around flag and queue, so an operation is either in the list
 * that cancelAll cancels or is refused. A finished fetch that failed and carries the terminate
 * flag leads through the observer to cancelAll, and the pool then stays closed until reset.
 */
#include "kit/ZelURLConnPool.h"

#include "kit/ZelURLConn.h"

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::sharedPool()
{
    // Never destroyed: fetches may still end on its threads while the process exits.
    static auto* pool = new std::shared_ptr<ZelURLConnPool>(initForPool());
    return *pool;
}

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::init()
{
    return std::make_shared<ZelURLConnPool>(
        Passkey {}, fnd::OperationQueue::DefaultMaxConcurrentOperationCount);
}

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::initForQueue()
{
    return initForPoolWithMaxRunningCount(1);
}

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::initForPool()
{
    return initForPoolWithMaxRunningCount(5);
}

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::initForPoolWithMaxRunningCount(int count)
{
    return std::make_shared<ZelURLConnPool>(Passkey {}, count);
}

// Public so that make_shared can reach it; the factory methods supply the private Passkey.
ZelURLConnPool::ZelURLConnPool(Passkey, int maxCount)
    : m_operationQueue(fnd::OperationQueue::create())
{
    m_operationQueue->setMaxConcurrentOperationCount(maxCount);
}

bool ZelURLConnPool::addOperation(std::shared_ptr<ZelOperation> operation)
{
    if (!operation)
        return false;
    {
        fnd::LockGuard guard(m_lock);
        if (!m_isCancel) {
            // The observation keeps the pool alive while it watches.
            auto self = shared_from_this();
            return m_operationQueue->addOperation(operation,
                [self](const std::shared_ptr<fnd::Operation>& op) { self->observeValueForKeyPath(op); });
        }
    }
    // Refused: cancelled here, outside the lock, so that its user hears of the end.
    operation->cancel();
    return false;
}

void ZelURLConnPool::cancelAll()
{
    std::vector<std::shared_ptr<fnd::Operation>> operations;
    {
        fnd::LockGuard guard(m_lock);
        m_isCancel = true;
        operations = m_operationQueue->operations();
    }
    fnd::OperationQueue::cancelWaitingFirst(operations);
    m_operationQueue->waitUntilAllOperationsAreFinished();
}

bool ZelURLConnPool::isCancel() const
{
    fnd::LockGuard guard(m_lock);
    return m_isCancel;
}

void ZelURLConnPool::reset()
{
    // The flag is cleared only after the wait, so operations accepted from then on do not mix with
    // those just cancelled.
    cancelAll();
    fnd::LockGuard guard(m_lock);
    m_isCancel = false;
}

int ZelURLConnPool::maxRunningCount() const
{
    fnd::LockGuard guard(m_lock);
    return m_operationQueue->maxConcurrentOperationCount();
}

int ZelURLConnPool::runningCount() const
{
    fnd::LockGuard guard(m_lock);
    return static_cast<int>(m_operationQueue->operationCount());
}

void ZelURLConnPool::setMaxRunningCount(
    int count, bool inImmediate, std::vector<std::shared_ptr<ZelOperation>>* cancelledOperations)
{
    std::vector<std::shared_ptr<fnd::Operation>> beyond;
    {
        fnd::LockGuard guard(m_lock);
        m_operationQueue->setMaxConcurrentOperationCount(count);
        if (inImmediate) {
            // With a count of 2 and five operations in the queue, those at positions 2, 3 and 4
            // are cancelled. A negative count cancels none.
            auto operations = m_operationQueue->operations();
            if (count >= 0 && static_cast<std::size_t>(count) < operations.size())
                beyond.assign(operations.begin() + count, operations.end());
        }
    }
    // Cancels run failure paths, which may come back to the pool: never under its lock.
    for (const auto& operation : beyond)
        operation->cancel();
    if (!cancelledOperations)
        return;
    // Cleared even when nothing was cancelled, so the caller finds no entries from an earlier
    // call.
    cancelledOperations->clear();
    for (const auto& operation : beyond)
        if (auto fetch = std::dynamic_pointer_cast<ZelOperation>(operation))
            cancelledOperations->push_back(std::move(fetch));
}

void ZelURLConnPool::observeValueForKeyPath(const std::shared_ptr<fnd::Operation>& operation)
{
    // The cast gives null for operations of other kinds, which therefore do not stop the pool. A
    // cancel that reaches the failure hook also sets isError, so cancelling one marked fetch
    // closes the pool too.
    auto* connection = dynamic_cast<ZelURLConn*>(operation.get());
    if (connection && connection->isError() && connection->isTerminateConnPoolWhenError())
        cancelAll();
}
