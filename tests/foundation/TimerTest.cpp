#include "support/TestEnvironment.h"

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using fnd::RunLoop;
using fnd::Timer;

class TimerTest : public support::EnvironmentTest {
protected:
    // A fresh start at 1000 for each case of a table.
    void restart()
    {
        env().restart();
        fired.clear();
    }
    std::shared_ptr<Timer> recordingTimer(double interval, bool repeats)
    {
        return loop.scheduleTimer(interval, repeats, [this](Timer&) { fired.push_back(loop.now()); });
    }

    std::vector<double> fired;
};

TEST_F(TimerTest, AOneShotTimerFiresOnceAtItsDueTimeAndIsThenInvalid)
{
    auto timer = recordingTimer(1, false);
    loop.advance(0.5);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timer->isValid());
    loop.advance(2);
    EXPECT_EQ(fired, std::vector<double> {1001});
    EXPECT_FALSE(timer->isValid());
    loop.advance(5);
    EXPECT_EQ(fired.size(), 1u);
}

// advance steps through every due time, so a repeating timer fires once per interval, on its phase,
// however the window is cut.
TEST_F(TimerTest, ARepeatingTimerFiresOncePerIntervalOnItsPhaseAcrossAdvances)
{
    const std::vector<std::vector<double>> cuts {
        {1.0},
        {0.375, 0.375, 0.25},
        {0.25, 0.25, 0.25, 0.25},
        {0.125, 0.875},
    };
    for (const auto& cut : cuts) {
        restart();
        auto timer = recordingTimer(0.25, true);
        for (double step : cut)
            loop.advance(step);
        EXPECT_EQ(fired, (std::vector<double> {1000.25, 1000.5, 1000.75, 1001})) << cut.size() << " cuts";
        EXPECT_TRUE(timer->isValid());
        timer->invalidate();
    }
}

// When the loop falls behind by several intervals it fires once, then keeps its phase.
TEST_F(TimerTest, MissedIntervalsAreSkippedNotRunInABurst)
{
    auto timer = recordingTimer(0.25, true);
    clock().set(1001.125); // four due times passed without the loop turning
    loop.runUntilIdle();
    EXPECT_EQ(fired, std::vector<double> {1001.125});
    loop.advance(0.0625);
    EXPECT_EQ(fired.size(), 1u);
    loop.advance(0.0625);
    EXPECT_EQ(fired, (std::vector<double> {1001.125, 1001.25}));
}

TEST_F(TimerTest, InvalidatingInsideItsOwnCallbackStopsItAndReleasesTheCallback)
{
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owner;
    int count = 0;
    auto timer = loop.scheduleTimer(0.5, true, [owner, &count](Timer& self) {
        if (++count == 3) {
            self.invalidate();
            EXPECT_EQ(*owner, 7); // still alive until the callback returns
        }
    });
    owner.reset();
    loop.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(TimerTest, TheLoopKeepsAScheduledTimerUntilItIsInvalidated)
{
    std::weak_ptr<Timer> watch = recordingTimer(1, true);
    loop.advance(3);
    EXPECT_EQ(fired.size(), 3u);
    ASSERT_FALSE(watch.expired());
    watch.lock()->invalidate();
    EXPECT_TRUE(watch.expired());
    loop.advance(3);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, FireRunsNowAndInvalidatesOnlyAOneShotTimer)
{
    struct Case {
        bool repeats;
        std::vector<double> expected;
        bool validAfter;
    };
    const Case cases[] = {
        {false, {1000}, false},
        {true, {1000, 1001, 1002}, true},
    };
    for (const auto& c : cases) {
        restart();
        auto timer = recordingTimer(1, c.repeats);
        timer->fire();
        loop.advance(2);
        EXPECT_EQ(fired, c.expected) << "repeats=" << c.repeats;
        EXPECT_EQ(timer->isValid(), c.validAfter);
    }
}

TEST_F(TimerTest, TimersShareTheOrderOfPerformsAndANonPositiveIntervalIsATenthOfAMillisecond)
{
    std::vector<std::string> order;
    loop.post([&] { order.push_back("post"); }, 1);
    auto timer = loop.scheduleTimer(1, false, [&](Timer&) { order.push_back("timer"); });
    loop.performAfter(this, "perform", 1, [&] { order.push_back("perform"); });
    loop.advance(1);
    EXPECT_EQ(order, (std::vector<std::string> {"post", "timer", "perform"}));

    for (double interval : {0.0, -1.0})
        EXPECT_EQ(loop.scheduleTimer(interval, true, [](Timer&) {})->interval(), 0.0001);
    loop.runUntilIdle(); // nothing is due yet, so this ends
}

// A worker's repeating timer runs on the shared virtual clock; invalidating it from the main thread leaves
// the worker's loop with nothing to wait for, so its slice loop ends.
TEST_F(TimerTest, AWorkerTimerFollowsTheSharedClockAndStopsWhenInvalidatedFromAnotherThread)
{
    std::atomic<int> ticks {0};
    std::shared_ptr<Timer> timer;
    std::atomic<bool> ready {false};
    fnd::Thread thread([&](fnd::Thread&) {
        RunLoop& mine = RunLoop::current();
        timer = mine.scheduleTimer(0.5, true, [&](Timer&) { ++ticks; });
        ready = true;
        while (mine.runUntil(mine.now() + 0.15)) { }
    });
    thread.start();
    while (!ready)
        std::this_thread::yield();
    loop.advance(1);
    EXPECT_TRUE(loop.spinUntil([&] { return ticks >= 1; }));
    timer->invalidate();
    EXPECT_TRUE(loop.spinUntil([&] { return thread.isFinished(); }));
    thread.join();
}

} // namespace
