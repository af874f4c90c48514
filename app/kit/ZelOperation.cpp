/*
 * Runs an operation whose work is to call its callback on the main thread, normally holding the
 * worker until that call returns. The callback and its target are changed and copied under the
 * lock but used outside it, and main() drops both at the end, called or not.
 */
#include "kit/ZelOperation.h"

#include "kit/ZelURLConnPool.h"

#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"

#include <utility>

void ZelOperation::main()
{
    if (!isCancelled())
        HandleCallback();
    // Clearing here breaks a cycle when the callback or target holds this operation. A call still
    // queued on main has its own copies.
    unsetCallbackSelector();
}

void ZelOperation::startRun()
{
    // An operation not owned by a shared_ptr is not queued.
    if (auto self = std::static_pointer_cast<ZelOperation>(weak_from_this().lock()))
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

void ZelOperation::addDependencyWithOperationQueue(const fnd::OperationQueue* queue)
{
    if (!queue)
        return;
    // Only operations in the queue at this moment become dependencies.
    for (const auto& operation : queue->operations())
        addDependency(operation);
}

void ZelOperation::setCallback(Callback callback, std::shared_ptr<void> target)
{
    Callback oldCallback;
    std::shared_ptr<void> oldTarget;
    {
        fnd::LockGuard guard(m_lock);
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
        fnd::LockGuard guard(m_lock);
        // Copied so the callback runs without the lock and may itself call setCallback().
        callback = m_callback;
        target = m_callbackTarget;
    }
    if (!callback || !target)
        return;
    auto self = std::static_pointer_cast<ZelOperation>(weak_from_this().lock());
    if (fnd::RunLoop::main().isCurrent() || !self) {
        // On main (called directly), or not shared (so not run by a queue): the caller keeps it alive.
        fnd::RunLoop::postToMainAndWait([&] { callback(*this); });
        return;
    }
    // A cancel that came after main()'s check still delivers the callback, but the worker doesn't
    // wait for it.
    if (isCancelled()) {
        fnd::RunLoop::postToMain([self, callback, target] { callback(*self); });
        return;
    }
    // Set on the main thread under the lock; a cancel ends the wait as well.
    auto done = std::make_shared<bool>(false);
    // The block owns all it uses, because a cancel can let the worker leave before it runs.
    fnd::RunLoop::postToMain([self, callback, target, done] {
        callback(*self);
        {
            // Setting the flag under the waiter's lock keeps the notification from falling between
            // its test and its sleep.
            fnd::LockGuard guard(self->m_lock);
            *done = true;
        }
        self->m_changed.notify_all();
    });
    fnd::UniqueLock lock(m_lock);
    lock.wait(m_changed, [&] { return *done || isCancelled(); });
}
