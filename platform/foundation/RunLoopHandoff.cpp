// Running work on the main thread and waiting for it (RunLoop::postToMainAndWait).

#include "foundation/RunLoop.h"

#include "foundation/ThreadSafety.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace fnd {

namespace {

// Shared by the waiting thread and the posted work, so that either may outlive the other.
struct Handoff {
    enum class State { Pending, Running, Done, Dropped, Abandoned };
    Mutex lock;
    std::condition_variable changed;
    State state RT_GUARDED_BY(lock) {State::Pending};
};

// Owned by the posted work: when the work is dropped unrun (the loop was reset), the waiter is released.
struct HandoffGuard {
    explicit HandoffGuard(std::shared_ptr<Handoff> h)
        : handoff(std::move(h))
    {
    }
    std::shared_ptr<Handoff> handoff;
    ~HandoffGuard()
    {
        LockGuard guard(handoff->lock);
        if (handoff->state == Handoff::State::Pending)
            handoff->state = Handoff::State::Dropped;
        handoff->changed.notify_all();
    }
};

bool runOnMainAndWait(RunLoop::Task fn, std::optional<double> timeoutSeconds)
{
    RunLoop& mainLoop = RunLoop::main();
    if (mainLoop.isCurrent()) {
        fn();
        return true;
    }
    using State = Handoff::State;
    auto handoff = std::make_shared<Handoff>();
    auto guard = std::make_shared<HandoffGuard>(handoff);
    mainLoop.post([guard, fn = std::move(fn)] {
        Handoff& h = *guard->handoff;
        {
            LockGuard lock(h.lock);
            if (h.state != State::Pending)
                return;
            h.state = State::Running;
        }
        fn();
        LockGuard lock(h.lock);
        h.state = State::Done;
        h.changed.notify_all();
    });
    guard.reset();
    UniqueLock lock(handoff->lock);
    auto settled = [&]() RT_REQUIRES(handoff->lock) {
        return handoff->state == State::Done || handoff->state == State::Dropped;
    };
    if (timeoutSeconds) {
        auto timeout = std::chrono::duration<double>(std::max(0.0, *timeoutSeconds));
        if (!lock.waitFor(handoff->changed, timeout, settled) && handoff->state == State::Pending) {
            handoff->state = State::Abandoned;
            return false;
        }
    }
    // A started fn may use the caller's stack: wait for it even past the timeout.
    lock.wait(handoff->changed, settled);
    return handoff->state == State::Done;
}

} // namespace

void RunLoop::postToMainAndWait(Task fn)
{
    runOnMainAndWait(std::move(fn), std::nullopt);
}

bool RunLoop::postToMainAndWait(Task fn, double timeoutSeconds)
{
    return runOnMainAndWait(std::move(fn), timeoutSeconds);
}

} // namespace fnd
