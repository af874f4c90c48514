#include "kit/ZelURLConnPool.h"

#include "kit/ZelURLConn.h"

#include <algorithm>
#include <chrono>

namespace {

// What "as many as the system sees fit" comes to.
constexpr int kSystemLimit = 64;
// Operations waiting for a dependency in another queue are looked at again this often.
constexpr auto kDependencyRecheck = std::chrono::milliseconds(20);

} // namespace

// ---- ZelOperationQueue ----------------------------------------------------------------------------------

// The queue's state, shared with its threads, which may outlive the queue object by the end of the
// operation they run.
struct ZelOperationQueue::Core {
    struct Entry {
        std::shared_ptr<ZelOperation> operation;
        FinishedObserver observer;
    };

    std::mutex lock; // taken before any operation's lock
    std::condition_variable work;
    std::condition_variable finished;
    std::vector<Entry> entries; // waiting and executing, in the order added
    int maxCount {DefaultMaxConcurrentOperationCount};
    int executing {0};
    int idle {0};
    int starting {0}; // threads made that have not yet looked for work
    std::vector<std::thread> threads;
    bool stopping {false};

    int limit() const { return maxCount < 0 ? kSystemLimit : maxCount; }

    // Under lock. The first waiting operation whose dependencies have finished, now executing.
    std::shared_ptr<ZelOperation> takeReadyLocked(bool& blockedByDependency)
    {
        blockedByDependency = false;
        if (executing >= limit())
            return nullptr;
        for (auto& entry : entries) {
            auto& operation = *entry.operation;
            {
                std::lock_guard guard(operation.m_lock);
                if (operation.m_phase != ZelOperation::Phase::Waiting)
                    continue;
            }
            if (!operation.isCancelled() && !operation.isReady()) {
                blockedByDependency = true;
                continue;
            }
            std::lock_guard guard(operation.m_lock);
            operation.m_phase = ZelOperation::Phase::Executing;
            operation.m_runningThread = std::this_thread::get_id();
            ++executing;
            return entry.operation;
        }
        return nullptr;
    }

    // Under lock: threads for the operations that could start now and find no idle thread.
    void spawnLocked(const std::shared_ptr<Core>& self)
    {
        if (stopping)
            return;
        int waiting = 0;
        for (const auto& entry : entries) {
            std::lock_guard guard(entry.operation->m_lock);
            waiting += entry.operation->m_phase == ZelOperation::Phase::Waiting;
        }
        const int needed = std::min(waiting, limit() - executing);
        for (int available = idle + starting;
             available < needed && static_cast<int>(threads.size()) < limit(); ++available) {
            ++starting;
            threads.emplace_back([self] { self->workerLoop(); });
        }
        work.notify_all();
    }

    void workerLoop()
    {
        std::unique_lock guard(lock);
        --starting;
        while (!stopping) {
            bool blocked = false;
            auto operation = takeReadyLocked(blocked);
            if (!operation) {
                ++idle;
                if (blocked)
                    work.wait_for(guard, kDependencyRecheck);
                else
                    work.wait(guard);
                --idle;
                continue;
            }
            guard.unlock();
            operation->runFromQueue();
            finish(operation, ZelOperation::Phase::Executing);
            operation.reset();
            guard.lock();
        }
    }

    // Marks an operation finished (it must be in the phase given), tells its observer on this thread and
    // takes it out of the queue. Takes the lock itself.
    void finish(const std::shared_ptr<ZelOperation>& operation, ZelOperation::Phase from)
    {
        FinishedObserver observer;
        {
            std::lock_guard guard(lock);
            auto found = find(operation);
            if (found == entries.end())
                return;
            {
                std::lock_guard operationGuard(operation->m_lock);
                if (operation->m_phase != from)
                    return;
                operation->m_phase = ZelOperation::Phase::Finished;
            }
            if (from == ZelOperation::Phase::Executing)
                --executing;
            observer = found->observer;
        }
        finished.notify_all();
        operation->m_changed.notify_all();
        if (observer)
            observer(operation);
        observer = {};
        Entry removed;
        {
            std::lock_guard guard(lock);
            auto found = find(operation);
            if (found != entries.end()) {
                removed = std::move(*found);
                entries.erase(found);
            }
        }
        // Outside the lock: what the operation and its observer hold may be anything.
        removed = {};
        std::lock_guard guard(lock);
        finished.notify_all();
        work.notify_all();
    }

    std::vector<Entry>::iterator find(const std::shared_ptr<ZelOperation>& operation)
    {
        return std::find_if(
            entries.begin(), entries.end(), [&](const Entry& entry) { return entry.operation == operation; });
    }
};

std::shared_ptr<ZelOperationQueue> ZelOperationQueue::create()
{
    return std::make_shared<ZelOperationQueue>(Passkey {});
}

ZelOperationQueue::ZelOperationQueue(Passkey)
    : m_core(std::make_shared<Core>())
{
}

ZelOperationQueue::~ZelOperationQueue()
{
    cancelAllOperations();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_core->lock);
        // Operations still waiting never run; the executing ones end (cancelled) before their thread does.
        m_core->stopping = true;
        threads = std::move(m_core->threads);
        m_core->work.notify_all();
    }
    for (auto& thread : threads) {
        // The last reference may go on one of the queue's own threads, at the end of its operation.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

bool ZelOperationQueue::addOperation(std::shared_ptr<ZelOperation> operation, FinishedObserver observer)
{
    if (!operation)
        return false;
    bool cancelled = false;
    {
        std::lock_guard guard(m_core->lock);
        {
            std::lock_guard operationGuard(operation->m_lock);
            if (operation->m_phase != ZelOperation::Phase::Idle)
                return false;
            operation->m_phase = ZelOperation::Phase::Waiting;
            operation->m_queue = weak_from_this();
        }
        cancelled = operation->isCancelled();
        m_core->entries.push_back({operation, std::move(observer)});
        if (!cancelled)
            m_core->spawnLocked(m_core);
    }
    // Cancelled before it came: it finishes at once without running.
    if (cancelled)
        m_core->finish(operation, ZelOperation::Phase::Waiting);
    return true;
}

std::vector<std::shared_ptr<ZelOperation>> ZelOperationQueue::operations() const
{
    // An operation leaves the queue as it finishes (its observer may still be running).
    std::lock_guard guard(m_core->lock);
    std::vector<std::shared_ptr<ZelOperation>> operations;
    operations.reserve(m_core->entries.size());
    for (const auto& entry : m_core->entries)
        if (!entry.operation->isFinished())
            operations.push_back(entry.operation);
    return operations;
}

std::size_t ZelOperationQueue::operationCount() const
{
    return operations().size();
}

int ZelOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->maxCount;
}

void ZelOperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard guard(m_core->lock);
    m_core->maxCount = count;
    m_core->spawnLocked(m_core);
}

void ZelOperationQueue::cancelAllOperations()
{
    cancelWaitingFirst(operations());
}

void ZelOperationQueue::cancelWaitingFirst(const std::vector<std::shared_ptr<ZelOperation>>& operations)
{
    // Waiting ones first: a thread that a cancelled executing one frees must find nothing left to start.
    for (const auto& operation : operations)
        if (!operation->isExecuting())
            operation->cancel();
    for (const auto& operation : operations)
        operation->cancel();
}

void ZelOperationQueue::waitUntilAllOperationsAreFinished()
{
    // The calling thread's own operation cannot end while it waits; one that counts as finished is done,
    // also while its observer still runs (observers may wait for each other's queue).
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(m_core->lock);
    m_core->finished.wait(guard, [&] {
        for (const auto& entry : m_core->entries) {
            std::lock_guard operationGuard(entry.operation->m_lock);
            if (entry.operation->m_phase == ZelOperation::Phase::Finished)
                continue;
            if (entry.operation->m_phase == ZelOperation::Phase::Executing
                && entry.operation->m_runningThread == self)
                continue;
            return false;
        }
        return true;
    });
}

int ZelOperationQueue::executingCount() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->executing;
}

void ZelOperationQueue::operationCancelled(const std::shared_ptr<ZelOperation>& operation)
{
    // A waiting operation finishes at once, on the cancelling thread, and never runs; an executing one
    // ends its run itself.
    m_core->finish(operation, ZelOperation::Phase::Waiting);
}

// ---- ZelURLConnPool -------------------------------------------------------------------------------------

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::sharedPool()
{
    // Never destroyed: fetches may still end on its threads while the process exits.
    static auto* pool = new std::shared_ptr<ZelURLConnPool>(initForPool());
    return *pool;
}

std::shared_ptr<ZelURLConnPool> ZelURLConnPool::init()
{
    return std::make_shared<ZelURLConnPool>(
        Passkey {}, ZelOperationQueue::DefaultMaxConcurrentOperationCount);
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

ZelURLConnPool::ZelURLConnPool(Passkey, int maxCount)
    : m_operationQueue(ZelOperationQueue::create())
{
    m_operationQueue->setMaxConcurrentOperationCount(maxCount);
}

bool ZelURLConnPool::addOperation(std::shared_ptr<ZelOperation> operation)
{
    if (!operation)
        return false;
    {
        std::lock_guard guard(m_lock);
        if (!m_isCancel) {
            // The observation keeps the pool alive while it watches.
            auto self = shared_from_this();
            return m_operationQueue->addOperation(operation,
                [self](const std::shared_ptr<ZelOperation>& op) { self->observeValueForKeyPath(op); });
        }
    }
    // Refused: cancelled here, outside the lock, so that its user hears of the end.
    operation->cancel();
    return false;
}

void ZelURLConnPool::cancelAll()
{
    std::vector<std::shared_ptr<ZelOperation>> operations;
    {
        std::lock_guard guard(m_lock);
        m_isCancel = true;
        operations = m_operationQueue->operations();
    }
    ZelOperationQueue::cancelWaitingFirst(operations);
    m_operationQueue->waitUntilAllOperationsAreFinished();
}

bool ZelURLConnPool::isCancel() const
{
    std::lock_guard guard(m_lock);
    return m_isCancel;
}

void ZelURLConnPool::reset()
{
    cancelAll();
    std::lock_guard guard(m_lock);
    m_isCancel = false;
}

int ZelURLConnPool::maxRunningCount() const
{
    std::lock_guard guard(m_lock);
    return m_operationQueue->maxConcurrentOperationCount();
}

int ZelURLConnPool::runningCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_operationQueue->operationCount());
}

void ZelURLConnPool::setMaxRunningCount(
    int count, bool inImmediate, std::vector<std::shared_ptr<ZelOperation>>* cancelledOperations)
{
    std::vector<std::shared_ptr<ZelOperation>> beyond;
    {
        std::lock_guard guard(m_lock);
        m_operationQueue->setMaxConcurrentOperationCount(count);
        if (inImmediate) {
            auto operations = m_operationQueue->operations();
            if (count >= 0 && static_cast<std::size_t>(count) < operations.size())
                beyond.assign(operations.begin() + count, operations.end());
        }
    }
    // Cancels run failure paths, which may come back to the pool: never under its lock.
    for (const auto& operation : beyond)
        operation->cancel();
    if (cancelledOperations)
        *cancelledOperations = std::move(beyond);
}

void ZelURLConnPool::observeValueForKeyPath(const std::shared_ptr<ZelOperation>& operation)
{
    auto* connection = dynamic_cast<ZelURLConn*>(operation.get());
    if (connection && connection->isError() && connection->isTerminateConnPoolWhenError())
        cancelAll();
}
