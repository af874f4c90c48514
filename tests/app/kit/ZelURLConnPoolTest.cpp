/*
 * Drives a fetch pool against the fixture's test server and checks how wide it runs, how it
 * cancels and in what order it starts work. The /hold route parks requests at a named gate, so a
 * test fixes which fetches are in flight before it acts, then hands out passes. Probes record
 * their hooks as a story with thread and sequence, which the assertions read afterwards. The test
 * body runs on the main thread: spinUntil turns the main loop while it waits, support::waitFor
 * does not, and the first cancel test depends on that difference.
 */
#include "app/kit/FetchFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kittest::ProbeConn;

struct Completion {
    void done(ZelOperation&) { ++calls; }
    int calls {0};
};

class ZelURLConnPoolTest : public kittest::FetchFixture {
protected:
    ZelURLConnPoolTest()
        : FetchFixture(120)
    {
    }
    void addRoutes() override
    {
        // Held until the test gives a pass; counted while inside.
        server.get("/hold", [this](const support::TestRequest&) {
            server.gate("hold").pass();
            return support::TestReply::text("held");
        });
    }

    std::vector<std::shared_ptr<ProbeConn>> probes(int n, const std::optional<std::string>& path)
    {
        std::vector<std::shared_ptr<ProbeConn>> made;
        for (int i = 0; i < n; ++i)
            made.push_back(probe(path));
        return made;
    }
    static bool allFinished(const std::vector<std::shared_ptr<ProbeConn>>& conns)
    {
        for (const auto& conn : conns)
            if (!conn->isFinished())
                return false;
        return true;
    }
};

TEST_F(ZelURLConnPoolTest, FiftyFetchesThroughAPoolFiveWideNeverRunMoreThanFiveAtOnce)
{
    EXPECT_EQ(ZelURLConnPool::sharedPool()->maxRunningCount(), 5);
    EXPECT_EQ(pool->maxRunningCount(), 5);
    std::atomic<int> running {0};
    std::atomic<int> mostRunning {0};
    auto conns = probes(50, "/hold");
    for (auto& conn : conns) {
        // The hooks are set before the fetch is added, since the pool may start it at once on
        // another thread.
        conn->onWillRun = [&] {
            const int now = ++running;
            int seen = mostRunning.load();
            // A failed exchange reloads `seen`, so the loop ends once another thread has stored a
            // higher peak: with now 4 and seen 3, a 5 stored meanwhile makes the exchange fail,
            // seen becomes 5 and the 4 is dropped.
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) { }
        };
        conn->onDidFinished = [&] { --running; };
        ASSERT_TRUE(pool->addOperation(conn));
    }
    auto& gate = server.gate("hold");
    ASSERT_TRUE(gate.waitForWaiting(5));
    EXPECT_EQ(pool->operationQueue()->executingCount(), 5);
    // runningCount also takes in the 45 still queued, while executingCount has just the five at
    // the gate.
    EXPECT_EQ(pool->runningCount(), 50);

    // One through at a time: the pool fills its five places again each time.
    for (int i = 0; i < 45; ++i) {
        gate.give();
        // Five requests are in before the first pass, so pass i lets in request 6 + i: the first
        // brings the total to 6, the last, with i = 44, to 50.
        ASSERT_TRUE(support::waitFor([&] { return server.requests() >= 6 + i; }, 20)) << i;
    }
    // The last five have no one queued behind them; 45 + 5 passes match the 50 fetches.
    gate.give(5);
    ASSERT_TRUE(spinUntil([&] { return allFinished(conns); }));

    EXPECT_EQ(server.requests(), 50);
    // The server and the hooks count separately. Equality, not an upper bound, also shows that the
    // pool really reached five.
    EXPECT_EQ(server.maxConcurrent(), 5);
    EXPECT_EQ(mostRunning.load(), 5);
    EXPECT_EQ(pool->runningCount(), 0);
    for (const auto& conn : conns) {
        EXPECT_FALSE(conn->isError());
        EXPECT_EQ(conn->body(), "held");
    }
}

// The main thread is blocked inside cancelAll while two workers wait for completions that run on
// main, so the cancel has to release those workers itself or both sides would wait forever.
TEST_F(ZelURLConnPoolTest, CancelAllOnTheMainThreadWhileFetchesRunAndWaitForItReturns)
{
    auto held = probes(3, "/hold");
    auto waiting = probes(2, std::nullopt); // they end at once and wait for their completion on main
    std::vector<std::shared_ptr<Completion>> targets;
    for (auto& conn : waiting) {
        targets.push_back(std::make_shared<Completion>());
        conn->setCallbackSelector(&Completion::done, targets.back());
    }
    auto queued = probes(10, "/text");
    std::vector<std::shared_ptr<ProbeConn>> all;
    // The order of the groups matters: 3 held and 2 waiting fill the five places, so the ten
    // queued ones cannot start before the cancel.
    for (auto* group : {&held, &waiting, &queued})
        for (auto& conn : *group) {
            all.push_back(conn);
            pool->addOperation(conn);
        }
    ASSERT_TRUE(server.gate("hold").waitForWaiting(3));
    // Without turning the main loop, so that the completions they wait for stay unrun.
    ASSERT_TRUE(support::waitFor(
        [&] { return waiting[0]->count("didFinished") && waiting[1]->count("didFinished"); }, 20));

    pool->cancelAll();

    EXPECT_TRUE(pool->isCancel());
    EXPECT_EQ(pool->runningCount(), 0);
    for (const auto& conn : all)
        EXPECT_TRUE(conn->isFinished());
    for (const auto& conn : held) {
        EXPECT_TRUE(conn->isError());
        EXPECT_EQ(conn->count("fail none"), 1);
        EXPECT_EQ(conn->count("finish"), 0);
    }
    for (const auto& conn : waiting)
        EXPECT_TRUE(conn->isCancelled());
    for (const auto& conn : queued) {
        // Having never started, they show no makeURL or didFinished, and their failure hook ran
        // right here on the cancelling thread.
        EXPECT_EQ(conn->story(), "fail none");
        EXPECT_EQ(conn->events().front().thread, std::this_thread::get_id());
    }

    // Refused while cancelled, and told so.
    auto late = probe("/text");
    EXPECT_FALSE(pool->addOperation(late));
    EXPECT_TRUE(late->isCancelled());
    EXPECT_EQ(late->story(), "fail none");

    pool->reset();
    EXPECT_FALSE(pool->isCancel());
    auto again = probe("/text");
    EXPECT_TRUE(pool->addOperation(again));
    ASSERT_TRUE(spinUntil([&] { return again->isFinished(); }));
    EXPECT_FALSE(again->isError());
    EXPECT_EQ(again->body(), "hello");
    // The completions the cancel cut short still come, later, on the main thread.
    ASSERT_TRUE(spinUntil([&] { return targets[0]->calls == 1 && targets[1]->calls == 1; }));
}

TEST_F(ZelURLConnPoolTest, CancelAllWaitsWithoutThePoolLockSoAnEndingFetchMayComeBackToThePool)
{
    // Each held fetch, ended by the cancel on its own thread, asks the pool for its state and for a retry
    // while the cancel-all still waits for it: a wait under the pool's lock would never end (the watchdog
    // then names this test).
    auto held = probes(3, "/hold");
    std::vector<std::shared_ptr<ProbeConn>> retries;
    std::atomic<int> cameBack {0};
    for (auto& conn : held) {
        auto retry = probe("/text");
        retries.push_back(retry);
        conn->onDidFinished = [this, retry, &cameBack] {
            if (pool->isCancel() && !pool->addOperation(retry))
                ++cameBack;
        };
        pool->addOperation(conn);
    }
    ASSERT_TRUE(server.gate("hold").waitForWaiting(3));

    pool->cancelAll();

    // Read straight after the call with no waiting, so cancelAll must not return before the three
    // hooks have run.
    EXPECT_EQ(cameBack.load(), 3);
    for (const auto& retry : retries)
        EXPECT_EQ(retry->story(), "fail none") << "refused, and told so";
    EXPECT_EQ(pool->runningCount(), 0);
}

// Four held fetches leave one place of the five, which the trigger takes at once. Its hook calls
// cancelAll on the trigger's own thread, so the cancel must not wait for the fetch that is calling
// it.
TEST_F(ZelURLConnPoolTest, CancelAllFromAFetchHookReturns)
{
    auto held = probes(4, "/hold");
    for (auto& conn : held)
        pool->addOperation(conn);
    ASSERT_TRUE(server.gate("hold").waitForWaiting(4));
    std::atomic<bool> returned {false};
    auto trigger = probe("/text");
    trigger->afterResponse = [&](ProbeConn&) {
        pool->cancelAll();
        returned = true;
    };
    pool->addOperation(trigger);
    ASSERT_TRUE(spinUntil([&] { return trigger->isFinished() && allFinished(held); }));

    EXPECT_TRUE(returned);
    EXPECT_EQ(trigger->story(), "makeURL willRun response 200 fail none didFinished");
    for (const auto& conn : held)
        EXPECT_TRUE(conn->isError());
    EXPECT_TRUE(pool->isCancel());
}

TEST_F(ZelURLConnPoolTest, FailureOfAFetchThatAsksForItCancelsThePool)
{
    struct Case {
        const char* path;
        bool terminate;
        bool cancelsPool;
    };
    // It takes both the flag and a failure: a 404 with the flag cancels, a good fetch with the
    // flag does not, nor does a 404 without it.
    for (const auto& c :
        std::vector<Case> {{"/missing", true, true}, {"/text", true, false}, {"/missing", false, false}}) {
        // A cancelled pool refuses new fetches, so each case gets its own.
        pool = ZelURLConnPool::initForPool();
        auto held = probes(2, "/hold");
        for (auto& conn : held)
            pool->addOperation(conn);
        ASSERT_TRUE(server.gate("hold").waitForWaiting(2));
        auto conn = probe(c.path);
        conn->setIsTerminateConnPoolWhenError(c.terminate);
        pool->addOperation(conn);
        ASSERT_TRUE(spinUntil([&] { return conn->isFinished(); })) << c.path;
        if (c.cancelsPool) {
            ASSERT_TRUE(spinUntil([&] { return allFinished(held); })) << c.path;
        }
        EXPECT_EQ(pool->isCancel(), c.cancelsPool) << c.path;
        for (const auto& other : held)
            EXPECT_EQ(other->isError(), c.cancelsPool) << c.path;
        // In the cancelling case the requests may still be parked on the server. Two passes clear
        // the gate, and the wait for zero below keeps them out of the next case's
        // waitForWaiting(2). In the other cases the passes let the held fetches finish.
        server.gate("hold").give(2);
        ASSERT_TRUE(spinUntil([&] { return allFinished(held); })) << c.path;
        ASSERT_TRUE(support::waitFor([&] { return server.gate("hold").waiting() == 0; }, 20)) << c.path;
    }
}

TEST_F(ZelURLConnPoolTest, OrderDependenciesAndALoweredLimit)
{
    // One at a time, in the order added.
    auto queue = ZelURLConnPool::initForQueue();
    auto serial = probes(3, std::nullopt);
    for (auto& conn : serial)
        queue->addOperation(conn);
    ASSERT_TRUE(spinUntil([&] { return allFinished(serial); }));
    // The first event of each must come after the last event of the one before, which rules out
    // any overlap.
    for (std::size_t i = 1; i < serial.size(); ++i)
        EXPECT_GT(serial[i]->events().front().sequence, serial[i - 1]->events().back().sequence);

    // A dependency holds an operation back until the one it depends on has finished.
    auto first = probe("/hold");
    auto second = probe("/text");
    second->addDependency(first);
    // Added before the one it depends on, so the order of adding alone would start it first.
    pool->addOperation(second);
    pool->addOperation(first);
    ASSERT_TRUE(server.gate("hold").waitForWaiting(1));
    EXPECT_FALSE(second->isExecuting());
    server.gate("hold").give();
    ASSERT_TRUE(spinUntil([&] { return first->isFinished() && second->isFinished(); }));
    EXPECT_GT(second->events().front().sequence, first->events().back().sequence);

    // Lowering the limit at once cancels what lies beyond it, in queue order.
    auto stalled = ZelURLConnPool::initForPoolWithMaxRunningCount(0);
    auto five = probes(5, "/text");
    for (auto& conn : five)
        stalled->addOperation(conn);
    std::vector<std::shared_ptr<ZelOperation>> cancelled;
    stalled->setMaxRunningCount(2, true, &cancelled);
    ASSERT_EQ(cancelled.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cancelled[i], five[i + 2]);
        EXPECT_EQ(five[i + 2]->story(), "fail none");
    }
    ASSERT_TRUE(spinUntil([&] { return five[0]->isFinished() && five[1]->isFinished(); }));
    EXPECT_EQ(five[0]->body(), "hello");
    EXPECT_EQ(five[1]->body(), "hello");
}

} // namespace
