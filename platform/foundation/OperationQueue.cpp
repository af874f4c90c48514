#include "foundation/OperationQueue.h"

#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace fnd {

namespace {

// What "as many as the system sees fit" comes to.
constexpr int kSystemLimit = 64;
// Operations waiting for a dependency in another queue are looked at again this often.
constexpr auto kDependencyRecheck = std::chrono::milliseconds(20);

} // namespace

// The queue's state, shared with its threads, which may outlive the queue object by the end of the
// operation they run.
struct OperationQueue::Core {
    using Phase = Operation::Phase;
    struct Entry {
        std::shared_ptr<Operation> operation;
        FinishedObserver observer;
    };

    Mutex lock; // taken before any operation's lock
    std::condition_variable work;
    std::condition_variable finished;
    std::vector<Entry> entries RT_GUARDED_BY(lock); // waiting and executing, in the order added
    int maxCount RT_GUARDED_BY(lock) {DefaultMaxConcurrentOperationCount};
    int executing RT_GUARDED_BY(lock) {0};
    int idle RT_GUARDED_BY(lock) {0};
    int starting RT_GUARDED_BY(lock) {0}; // threads made that have not yet looked for work
    std::vector<std::thread> threads RT_GUARDED_BY(lock);
    bool stopping RT_GUARDED_BY(lock) {false};
    std::uint64_t signals RT_GUARDED_BY(lock) {0}; // grows with every wake-up of the threads

    int limitLocked() const RT_REQUIRES(lock) { return maxCount < 0 ? kSystemLimit : maxCount; }

    static Phase phaseOf(Operation& operation) RT_EXCLUDES(operation.m_lock)
    {
        LockGuard guard(operation.m_lock);
        return operation.m_phase;
    }

    // The first waiting operation whose dependencies have finished, now executing on this thread.
    std::shared_ptr<Operation> takeReadyLocked(bool& blockedByDependency) RT_REQUIRES(lock)
    {
        blockedByDependency = false;
        if (executing >= limitLocked())
            return nullptr;
        for (auto& entry : entries) {
            auto& operation = *entry.operation;
            if (phaseOf(operation) != Phase::Waiting)
                continue;
            if (!operation.isCancelled() && !operation.isReady()) {
                blockedByDependency = true;
                continue;
            }
            LockGuard guard(operation.m_lock);
            operation.m_phase = Phase::Executing;
            operation.m_runningThread = std::this_thread::get_id();
            ++executing;
            return entry.operation;
        }
        return nullptr;
    }

    // Threads for the operations that could start now and find no idle thread.
    void spawnLocked(const std::shared_ptr<Core>& self) RT_REQUIRES(lock)
    {
        if (stopping)
            return;
        int waiting = 0;
        for (const auto& entry : entries)
            waiting += phaseOf(*entry.operation) == Phase::Waiting;
        const int needed = std::min(waiting, limitLocked() - executing);
        for (int available = idle + starting;
             available < needed && static_cast<int>(threads.size()) < limitLocked(); ++available) {
            ++starting;
            threads.emplace_back([self] { self->workerLoop(); });
        }
        wakeLocked();
    }

    void wakeLocked() RT_REQUIRES(lock)
    {
        ++signals;
        work.notify_all();
    }

    void workerLoop() RT_EXCLUDES(lock)
    {
        UniqueLock guard(lock);
        --starting;
        while (!stopping) {
            bool blocked = false;
            auto operation = takeReadyLocked(blocked);
            if (!operation) {
                ++idle;
                if (blocked) {
                    const std::uint64_t seen = signals;
                    guard.waitFor(work, kDependencyRecheck, [&] {
                        lock.assertHeld();
                        return signals != seen;
                    });
                } else {
                    guard.wait(work);
                }
                --idle;
                continue;
            }
            guard.unlock();
            // A queue thread outlives tests that replace the main loop's clock; time-outs follow the current
            // one.
            RunLoop::current().setClock(RunLoop::main().clock());
            operation->main();
            finish(operation, Phase::Executing);
            operation.reset();
            guard.lock();
        }
    }

    // Marks an operation finished (it must be in the phase given), tells its observer on this thread and
    // takes it out of the queue.
    void finish(const std::shared_ptr<Operation>& operation, Phase from) RT_EXCLUDES(lock)
    {
        FinishedObserver observer;
        {
            LockGuard guard(lock);
            auto found = findLocked(operation);
            if (found == entries.end())
                return;
            {
                LockGuard operationGuard(operation->m_lock);
                if (operation->m_phase != from)
                    return;
                operation->m_phase = Phase::Finished;
            }
            if (from == Phase::Executing)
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
            LockGuard guard(lock);
            auto found = findLocked(operation);
            if (found != entries.end()) {
                removed = std::move(*found);
                entries.erase(found);
            }
        }
        // Outside the lock: what the operation and its observer hold may be anything.
        removed = {};
        LockGuard guard(lock);
        finished.notify_all();
        wakeLocked();
    }

    std::vector<Entry>::iterator findLocked(const std::shared_ptr<Operation>& operation) RT_REQUIRES(lock)
    {
        return std::find_if(
            entries.begin(), entries.end(), [&](const Entry& entry) { return entry.operation == operation; });
    }

    // Every operation has finished but one running on the given thread; one that counts as finished is done,
    // also while its observer still runs (observers may wait for each other's queue).
    bool allFinishedButOnLocked(std::thread::id thread) RT_REQUIRES(lock)
    {
        for (const auto& entry : entries) {
            Operation& operation = *entry.operation;
            LockGuard operationGuard(operation.m_lock);
            if (operation.m_phase == Phase::Finished)
                continue;
            if (operation.m_phase == Phase::Executing && operation.m_runningThread == thread)
                continue;
            return false;
        }
        return true;
    }
};

std::shared_ptr<OperationQueue> OperationQueue::create()
{
    return std::make_shared<OperationQueue>(Passkey {});
}

OperationQueue::OperationQueue(Passkey)
    : m_core(std::make_shared<Core>())
{
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    std::vector<std::thread> threads;
    {
        LockGuard guard(m_core->lock);
        // Operations still waiting never run; the executing ones end (cancelled) before their thread does.
        m_core->stopping = true;
        threads = std::move(m_core->threads);
        m_core->wakeLocked();
    }
    for (auto& thread : threads) {
        // The last reference may go on one of the queue's own threads, at the end of its operation.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

bool OperationQueue::addOperation(std::shared_ptr<Operation> operation, FinishedObserver observer)
{
    if (!operation)
        return false;
    bool cancelled = false;
    {
        LockGuard guard(m_core->lock);
        {
            LockGuard operationGuard(operation->m_lock);
            if (operation->m_phase != Operation::Phase::Idle)
                return false;
            operation->m_phase = Operation::Phase::Waiting;
            operation->m_queue = weak_from_this();
        }
        cancelled = operation->isCancelled();
        m_core->entries.push_back({operation, std::move(observer)});
        if (!cancelled)
            m_core->spawnLocked(m_core);
    }
    if (cancelled)
        m_core->finish(operation, Operation::Phase::Waiting);
    return true;
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    // An operation leaves the queue as it finishes (its observer may still be running).
    LockGuard guard(m_core->lock);
    std::vector<std::shared_ptr<Operation>> operations;
    operations.reserve(m_core->entries.size());
    for (const auto& entry : m_core->entries)
        if (Core::phaseOf(*entry.operation) != Operation::Phase::Finished)
            operations.push_back(entry.operation);
    return operations;
}

std::size_t OperationQueue::operationCount() const
{
    return operations().size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    LockGuard guard(m_core->lock);
    return m_core->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    LockGuard guard(m_core->lock);
    m_core->maxCount = count;
    m_core->spawnLocked(m_core);
}

void OperationQueue::cancelAllOperations()
{
    cancelWaitingFirst(operations());
}

void OperationQueue::cancelWaitingFirst(const std::vector<std::shared_ptr<Operation>>& operations)
{
    for (const auto& operation : operations)
        if (!operation->isExecuting())
            operation->cancel();
    for (const auto& operation : operations)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    const auto self = std::this_thread::get_id();
    UniqueLock guard(m_core->lock);
    while (!m_core->allFinishedButOnLocked(self))
        guard.wait(m_core->finished);
}

int OperationQueue::executingCount() const
{
    LockGuard guard(m_core->lock);
    return m_core->executing;
}

void OperationQueue::operationCancelled(const std::shared_ptr<Operation>& operation)
{
    // A waiting operation finishes at once, on the cancelling thread, and never runs; an executing one
    // ends its run itself.
    m_core->finish(operation, Operation::Phase::Waiting);
}

} // namespace fnd
