#include "kit/ZelOperation.h"

#include "kit/ZelURLConnPool.h"

#include "foundation/RunLoop.h"

void ZelOperation::main()
{
    if (!isCancelled())
        HandleCallback();
    unsetCallbackSelector();
}

void ZelOperation::startRun()
{
    if (auto self = weak_from_this().lock())
        ZelURLConnPool::sharedPool()->addOperation(std::move(self));
}

fnd::Dictionary& ZelOperation::getUserData()
{
    if (!m_userData)
        m_userData.emplace();
    return *m_userData;
}

void ZelOperation::addDependencyWithOperations(const std::vector<std::shared_ptr<ZelOperation>>& operations)
{
    for (const auto& operation : operations)
        addDependency(operation);
}

void ZelOperation::addDependencyWithOperationQueue(const ZelOperationQueue* queue)
{
    if (queue)
        addDependencyWithOperations(queue->operations());
}

void ZelOperation::operationCancel()
{
    std::shared_ptr<ZelOperationQueue> queue;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled || m_phase == Phase::Finished)
            return;
        m_cancelled = true;
        queue = m_queue.lock();
    }
    m_changed.notify_all();
    auto self = weak_from_this().lock();
    if (queue && self)
        queue->operationCancelled(self);
}

void ZelOperation::setCallback(Callback callback, std::shared_ptr<void> target)
{
    Callback oldCallback;
    std::shared_ptr<void> oldTarget;
    {
        std::lock_guard guard(m_lock);
        oldCallback = std::exchange(m_callback, std::move(callback));
        oldTarget = std::exchange(m_callbackTarget, std::move(target));
    }
    // The old target goes here, outside the lock: its destructor may be anything.
}

void ZelOperation::unsetCallbackSelector()
{
    setCallback({}, {});
}

void ZelOperation::HandleCallback()
{
    Callback callback;
    std::shared_ptr<void> target;
    {
        std::lock_guard guard(m_lock);
        callback = m_callback;
        target = m_callbackTarget;
    }
    if (!callback || !target)
        return;
    auto self = weak_from_this().lock();
    if (fnd::RunLoop::main().isCurrent() || !self) {
        // On main (called directly), or not shared (so not run by a queue): the caller keeps it alive.
        fnd::RunLoop::postToMainAndWait([&] { callback(*this); });
        return;
    }
    if (isCancelled()) {
        fnd::RunLoop::postToMain([self, callback, target] { callback(*self); });
        return;
    }
    auto done = std::make_shared<bool>(false);
    fnd::RunLoop::postToMain([self, callback, target, done] {
        callback(*self);
        {
            std::lock_guard guard(self->m_lock);
            *done = true;
        }
        self->m_changed.notify_all();
    });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return *done || m_cancelled.load(); });
}

bool ZelOperation::isExecuting() const
{
    std::lock_guard guard(m_lock);
    return m_phase == Phase::Executing;
}

bool ZelOperation::isFinished() const
{
    std::lock_guard guard(m_lock);
    return m_phase == Phase::Finished;
}

bool ZelOperation::isReady() const
{
    for (const auto& dependency : dependencies())
        if (!dependency->isFinished())
            return false;
    return true;
}

void ZelOperation::addDependency(std::shared_ptr<ZelOperation> operation)
{
    if (!operation || operation.get() == this)
        return;
    std::lock_guard guard(m_lock);
    m_dependencies.push_back(std::move(operation));
}

std::vector<std::shared_ptr<ZelOperation>> ZelOperation::dependencies() const
{
    std::lock_guard guard(m_lock);
    return m_dependencies;
}

void ZelOperation::runFromQueue()
{
    // A queue thread outlives tests that replace the main loop's clock; time-outs follow the current one.
    fnd::RunLoop::current().setClock(fnd::RunLoop::main().clock());
    main();
}
