/*
 * Runs small test operations through operation queues and checks the limit on how many run at
 * once, the start order, cancelling, dependencies and waiting. Each Step reports to a shared Board
 * when it starts, and a held one then stays inside main() until the test gives it a pass, opens
 * the board or cancels it. A test therefore adds its operations, waits with eventually() until the
 * queue reaches the wanted state, checks it, and only then lets them go. The board's lock guards
 * its counters, since the workers and the test thread both use them. Held steps must be released
 * in the end, or their workers would stay blocked.
 */
#include "foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits in real time, bounded, until the condition holds.
bool eventually(const std::function<bool()>& condition)
{
    // The deadline only matters when a test fails; a condition that holds is seen within a few
    // turns of the loop. The steady clock keeps it independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// What every test operation shares: how many run at once, in which order they started, and a gate that
// holds them in main() until the test lets them go.
struct Board {
    std::mutex lock;
    std::condition_variable changed;
    int running {0};
    int mostRunning {0};
    // Each pass lets one held step go and is used up by it. Passes may be given before a step
    // arrives, since they are counted. An open board lets every step through and uses none.
    int passes {0};
    bool open {false};
    std::vector<int> started;

    void give(int n = 1)
    {
        std::lock_guard guard(lock);
        passes += n;
        // Wakes all the waiters, because n passes may release several; those that find none left
        // go back to sleep.
        changed.notify_all();
    }
    void openForGood()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    int runningNow()
    {
        std::lock_guard guard(lock);
        return running;
    }
};

class Step : public fnd::Operation {
public:
    Step(std::shared_ptr<Board> board, int id, bool held)
        : m_board(std::move(board))
        , m_id(id)
        , m_held(held)
    {
    }
    void main() override
    {
        ran = true;
        // Runs before the lock is taken, because a body may call give(), which locks the same
        // mutex and would otherwise block forever.
        if (body)
            body(*this);
        std::unique_lock guard(m_board->lock);
        // Noted under the lock, so started shows the order in which the steps got this far, not
        // the order in which the queue picked them.
        m_board->started.push_back(m_id);
        m_board->mostRunning = std::max(m_board->mostRunning, ++m_board->running);
        if (m_held) {
            // The condition is checked before sleeping and after each wake-up, so a pass or a
            // cancel that came earlier is not missed.
            m_board->changed.wait(
                guard, [&] { return m_board->open || m_board->passes > 0 || isCancelled(); });
            // Takes a pass only when nothing else released the step. With four steps and give(4)
            // the count goes from 4 to 0; a cancelled step that took one would leave another step
            // stuck.
            if (m_board->passes > 0 && !m_board->open && !isCancelled())
                --m_board->passes;
        }
        --m_board->running;
    }
    void cancel() override
    {
        // The flag must be set before the wake-up, or the step would check its condition, find
        // nothing changed and sleep on. Taking the lock keeps the signal from falling between that
        // check and the start of the sleep.
        fnd::Operation::cancel();
        // Wakes a held main(), as a real operation stops its own work.
        std::lock_guard guard(m_board->lock);
        m_board->changed.notify_all();
    }

    std::function<void(Step&)> body;
    // Atomic because a worker sets it while the test thread may read it.
    std::atomic<bool> ran {false};

private:
    std::shared_ptr<Board> m_board;
    const int m_id;
    const bool m_held;
};

class OperationQueueTest : public ::testing::Test {
protected:
    // An assertion may leave a test while steps are still held; opening the board lets them end.
    void TearDown() override { board->openForGood(); }

    std::shared_ptr<Step> step(int id, bool held = false) { return std::make_shared<Step>(board, id, held); }

    std::shared_ptr<Board> board = std::make_shared<Board>();
};

TEST_F(OperationQueueTest, NeverMoreAtOnceThanTheLimitAndStartedInTheOrderAdded)
{
    struct Case {
        int limit;
        int operations;
        int expectedAtOnce;
    };
    // The number expected at once is the smaller of limit and operations: limit 5 with 3
    // operations gives 3. With the default limit all 6 run together.
    for (const Case& c : {Case {1, 4, 1}, Case {3, 8, 3}, Case {5, 3, 3},
             Case {fnd::OperationQueue::DefaultMaxConcurrentOperationCount, 6, 6}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        // Steps keep their own reference to the board they were made with, so a new one gives each
        // case fresh counters.
        board = std::make_shared<Board>();
        auto queue = fnd::OperationQueue::create();
        queue->setMaxConcurrentOperationCount(c.limit);
        std::vector<std::shared_ptr<Step>> steps;
        for (int i = 0; i < c.operations; ++i) {
            steps.push_back(step(i, true));
            ASSERT_TRUE(queue->addOperation(steps.back()));
        }
        // The steps are held, so the number stays there once the limit is reached. One that
        // started beyond it later would still show in mostRunning.
        ASSERT_TRUE(eventually([&] { return board->runningNow() == c.expectedAtOnce; }));
        EXPECT_EQ(queue->executingCount(), c.expectedAtOnce);
        EXPECT_EQ(queue->operationCount(), static_cast<std::size_t>(c.operations));
        // One pass for each operation, including those that have not started; they find theirs
        // when their turn comes.
        board->give(c.operations);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(board->mostRunning, c.expectedAtOnce);
        EXPECT_EQ(queue->operationCount(), 0u);
        for (const auto& s : steps)
            EXPECT_TRUE(s->isFinished());
        // Only with one at a time is the order on the board certain. With more, the scheduler
        // decides which started step takes the lock first.
        if (c.limit == 1) {
            const std::vector<int> inOrder {0, 1, 2, 3};
            EXPECT_EQ(board->started, inOrder);
        }
    }
}

TEST_F(OperationQueueTest, ALoweredLimitHoldsAlsoWhenMoreThreadsAreThere)
{
    auto queue = fnd::OperationQueue::create();
    queue->setMaxConcurrentOperationCount(5);
    std::vector<std::shared_ptr<Step>> steps;
    for (int i = 0; i < 5; ++i) {
        steps.push_back(step(i, true));
        queue->addOperation(steps.back());
    }
    ASSERT_TRUE(eventually([&] { return board->runningNow() == 5; }));
    // The five steps use up all five passes, so none is left to let the next batch slip through.
    board->give(5);
    queue->waitUntilAllOperationsAreFinished();

    // Five threads stand ready; only two may work.
    queue->setMaxConcurrentOperationCount(2);
    // Cleared while nothing runs; otherwise the peak of 5 from the first batch would remain.
    board->mostRunning = 0;
    for (int i = 5; i < 10; ++i) {
        steps.push_back(step(i, true));
        queue->addOperation(steps.back());
    }
    ASSERT_TRUE(eventually([&] { return board->runningNow() == 2; }));
    board->give(5);
    queue->waitUntilAllOperationsAreFinished();
    // The peak is what counts: a third step running for a moment would be missed by the check
    // above but not here.
    EXPECT_EQ(board->mostRunning, 2);
}

TEST_F(OperationQueueTest, ACancelEndsAnOperationWhereverItStands)
{
    enum class When { BeforeAdding, Waiting, Executing, Finished };
    struct Case {
        const char* what;
        When when;
        bool runs;
        bool cancelled; // isCancelled() at the end
    };
    // An operation cancelled before its start never runs but still ends. A cancel after the end
    // changes nothing, so that target does not count as cancelled.
    const Case cases[] = {
        {"before it is added", When::BeforeAdding, false, true},
        {"while it waits", When::Waiting, false, true},
        {"while it runs", When::Executing, true, true},
        {"after it finished", When::Finished, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board = std::make_shared<Board>();
        auto queue = fnd::OperationQueue::create();
        queue->setMaxConcurrentOperationCount(1);
        auto blocker = step(100, true);
        // Held only when it must be caught at work. In the other cases it would run straight
        // through, if it runs at all.
        auto target = step(1, c.when == When::Executing);
        std::atomic<int> observed {0};
        std::thread::id observedOn;
        auto observer = [&](const std::shared_ptr<fnd::Operation>& op) {
            if (op == target) {
                observedOn = std::this_thread::get_id();
                ++observed;
            }
        };
        if (c.when == When::BeforeAdding)
            target->cancel();
        // With a limit of 1 the held blocker takes the only place, so the target has to wait
        // behind it.
        if (c.when == When::Waiting)
            queue->addOperation(blocker);
        // An operation that was cancelled beforehand is still accepted, and its observer is told
        // of its end.
        ASSERT_TRUE(queue->addOperation(target, observer));
        if (c.when == When::Executing) {
            ASSERT_TRUE(eventually([&] { return target->isExecuting(); }));
        }
        // The target is not held and nothing stands before it, so this wait ends with it finished
        // before the cancel below.
        if (c.when == When::Finished)
            queue->waitUntilAllOperationsAreFinished();
        target->cancel();
        if (c.when == When::BeforeAdding || c.when == When::Waiting) {
            // Finished at once, on this thread, without running.
            EXPECT_TRUE(target->isFinished());
            EXPECT_EQ(observedOn, std::this_thread::get_id());
        }
        // Releases the blocker in the waiting case; without this the next line would never return.
        board->openForGood();
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(target->isFinished());
        EXPECT_EQ(target->ran.load(), c.runs);
        EXPECT_EQ(target->isCancelled(), c.cancelled);
        // The observer runs once the operation counts as finished, so it may still be on its way.
        EXPECT_TRUE(eventually([&] { return observed.load() == 1; })) << "the observer hears of every end";
        EXPECT_FALSE(queue->addOperation(target)) << "a finished operation is not run again";
        EXPECT_EQ(observed.load(), 1) << "once";
    }
}

TEST_F(OperationQueueTest, DependenciesHoldAnOperationBackAcrossQueues)
{
    auto first = fnd::OperationQueue::create();
    first->setMaxConcurrentOperationCount(1);
    auto second = fnd::OperationQueue::create();
    auto slow = step(1, true);
    auto after = step(2);
    auto neverRuns = step(3);
    auto afterCancelled = step(4);
    // The dependency is set before either operation is queued, and after joins its queue before
    // slow is in any.
    after->addDependency(slow);
    after->addDependency(after); // ignored: nothing waits for itself
    afterCancelled->addDependency(neverRuns);
    EXPECT_EQ(after->dependencies().size(), 1u);

    second->addOperation(after);
    first->addOperation(slow);
    // The queue's only place is taken by slow, so this one is still waiting when it is cancelled
    // below.
    first->addOperation(neverRuns);
    ASSERT_TRUE(eventually([&] { return board->runningNow() == 1; })) << "the slow one is in its work";
    EXPECT_FALSE(after->isReady());
    EXPECT_FALSE(after->isExecuting()) << "waits in the other queue";

    second->addOperation(afterCancelled);
    neverRuns->cancel();
    ASSERT_TRUE(eventually([&] { return afterCancelled->isFinished(); }))
        << "a cancelled dependency that never ran counts as finished";
    EXPECT_FALSE(neverRuns->ran);
    EXPECT_FALSE(after->ran);

    // A single pass is enough, since slow is the only held step. The second queue can only become
    // empty once slow has ended and after has run.
    board->give();
    second->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(after->ran);
    // Step 3 is missing because it never ran. Step 4 comes before 2, as its dependency ended by
    // the cancel while slow was still held.
    EXPECT_EQ(board->started, (std::vector<int> {1, 4, 2}));
}

TEST_F(OperationQueueTest, WaitingFromInsideTheQueueDoesNotWaitForItself)
{
    auto queue = fnd::OperationQueue::create();
    auto held = step(1, true);
    auto waiter = step(2);
    std::atomic<bool> returned {false};
    // The body runs as part of an operation of the queue it waits for. If that operation counted
    // too, the wait could never end.
    waiter->body = [&](Step&) {
        board->give(); // lets the other one end, then waits for all but itself
        queue->waitUntilAllOperationsAreFinished();
        // Records more than the mere return: the wait must have lasted until the other operation
        // was finished.
        returned = held->isFinished();
    };
    queue->addOperation(held);
    // Makes sure the held step is at work before the waiter is added, so the inner wait has
    // something to wait for.
    ASSERT_TRUE(eventually([&] { return held->isExecuting(); }));
    // An observer that waits for the queue as well (a cancel-all started by an operation's end).
    std::atomic<bool> observerReturned {false};
    queue->addOperation(waiter, [&](const std::shared_ptr<fnd::Operation>&) {
        queue->waitUntilAllOperationsAreFinished();
        observerReturned = true;
    });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(returned);
    // The observer may still be running after the operation counts as finished, so its result is
    // awaited separately.
    EXPECT_TRUE(eventually([&] { return observerReturned.load(); }));
}

TEST_F(OperationQueueTest, AQueueReleasedByItsOwnLastOperationLetsItsThreadGo)
{
    auto queue = fnd::OperationQueue::create();
    std::weak_ptr<fnd::OperationQueue> weak = queue;
    auto last = step(1);
    // One more step between the body and the queue: the body can drop this reference while it
    // runs, without destroying itself.
    auto holder = std::make_shared<std::shared_ptr<fnd::OperationQueue>>(queue);
    last->body = [holder](Step&) { holder->reset(); };
    queue->addOperation(last);
    // Two owners are left to go, this one and the holder's. If the body's is the last, the queue
    // ends on its own worker thread, which cannot wait for itself to finish.
    queue.reset();
    ASSERT_TRUE(eventually([&] { return last->isFinished(); }));
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(last->ran);
}

} // namespace
