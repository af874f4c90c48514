#pragma once

// ZelOperation: a platform operation (fnd::Operation) that can call a target back on the main thread when it
// ends; the operation's thread waits for that call. Its user data is free for whoever uses the operation.
//
// What is easy to get wrong: the main thread may itself be waiting for the queue (a cancel-all), so a
// worker waiting for the main thread would never return. A cancel therefore ends that wait at once, and a
// cancelled operation's completion is only posted, never waited for; it still runs, later, on the main
// thread.

#include "foundation/Operation.h"
#include "foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fnd {
class OperationQueue;
}

class ZelOperation : public fnd::Operation {
public:
    // A completion: the target's operation, called with the operation as its one argument.
    using Callback = std::function<void(ZelOperation&)>;

    ZelOperation() = default;

    // Unless cancelled, performs the completion; then clears it.
    void main() override;
    // Adds the operation to the shared pool.
    void startRun();
    fnd::Dictionary& getUserData();
    void addDependencyWithOperations(const std::vector<std::shared_ptr<ZelOperation>>& operations);
    void addDependencyWithOperationQueue(const fnd::OperationQueue* queue);
    // The platform operation's cancel, whatever cancel() does in a subclass.
    void operationCancel() { fnd::Operation::cancel(); }
    template<typename T> void setCallbackSelector(void (T::*sel)(ZelOperation&), std::shared_ptr<T> target)
    {
        T* receiver = target.get();
        setCallback(sel && receiver ? Callback([receiver, sel](ZelOperation& op) { (receiver->*sel)(op); })
                                    : Callback(),
            std::move(target));
    }
    // The same with any callable; the target is kept alive until the callback is cleared.
    void setCallback(Callback callback, std::shared_ptr<void> target) RT_EXCLUDES(m_lock);
    void unsetCallbackSelector() RT_EXCLUDES(m_lock);
    // With both a callback and a target: calls it on the main thread and waits until it has returned
    // (directly when already there); a cancelled operation only posts it.
    void HandleCallback() RT_EXCLUDES(m_lock);

private:
    Callback m_callback RT_GUARDED_BY(m_lock);
    std::shared_ptr<void> m_callbackTarget RT_GUARDED_BY(m_lock);
    std::optional<fnd::Dictionary> m_userData;
};
