/*
 * Drives a run loop through delayed work, cancellation, pipe events and posts from other threads.
 * The fixture supplies the loop and a virtual clock that reads 1000 at the start of a test and
 * moves when a test advances or sets it, so due times can be compared exactly. Callbacks append to
 * a list, whose order is then checked. Where threads take part, results they write without atomics
 * are read after a join, and the main thread turns its loop while a worker depends on it.
 */
#include "support/TestEnvironment.h"

#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using fnd::FdEvents;
using fnd::RunLoop;
using fnd::Value;

class RunLoopTest : public support::EnvironmentTest {
protected:
    // Names appended by callbacks in the order they ran. Tests that go through several cases clear
    // it before each one.
    std::vector<std::string> ran;
};

// Owns both ends of a pipe, giving the fd source tests real readiness events that do not depend on
// the virtual clock.
struct Pipe {
    Pipe()
    {
        int fds[2];
        // Non-blocking mode is what lets drain() finish: a read from an empty pipe fails at once
        // instead of waiting for a byte.
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~Pipe()
    {
        closeWrite();
        ::close(readEnd);
    }
    void put() { EXPECT_EQ(::write(writeEnd, "x", 1), 1); }
    void drain()
    {
        char buffer[64];
        // Ends on -1 when the pipe is empty and on 0 when it is empty and the write end is closed.
        while (::read(readEnd, buffer, sizeof buffer) > 0) { }
    }
    void closeWrite()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        // Marks the end as closed, so the destructor does not close the same number again after a
        // test has called closeWrite(); by then the number could belong to another descriptor.
        writeEnd = -1;
    }
    int readEnd {-1};
    int writeEnd {-1};
};

TEST_F(RunLoopTest, RunsByDueTimeThenInSchedulingOrderAtTheClockOfEachItem)
{
    // The rows are deliberately out of due order, and mix keyed performs with plain posts to show
    // that both share one ordering.
    struct Item {
        double delay;
        const char* name;
        bool keyed;
    };
    const Item items[] = {
        {2.0, "c1", false},
        {0.5, "a", true},
        {2.0, "c2", true},
        {0.0, "zero", false},
        {1.0, "b", false},
        {2.0, "c3", false},
        {0.5, "a2", false},
        {9.0, "late", true},
    };
    std::vector<double> times;
    for (const auto& item : items) {
        // The name is copied into the callback because item refers to a different row on each
        // pass.
        auto fn = [this, &times, name = item.name] {
            ran.push_back(name);
            times.push_back(loop.now());
        };
        if (item.keyed)
            loop.performAfter(this, "step", Value(item.name), item.delay, fn);
        else
            loop.post(fn, item.delay);
    }
    loop.advance(5);
    // The three items with delay 2.0 keep their scheduling order c1, c2, c3, although c2 is a
    // perform and the others are posts.
    EXPECT_EQ(ran, (std::vector<std::string> {"zero", "a", "a2", "b", "c1", "c2", "c3"}));
    // While advance(5) is under way the clock shows the due time of the running item, so "a" sees
    // 1000 + 0.5 = 1000.5 and not the final 1005.
    EXPECT_EQ(times, (std::vector<double> {1000, 1000.5, 1000.5, 1001, 1002, 1002, 1002}));
    EXPECT_EQ(loop.now(), 1005);
    // "late" is due at 1009, past the target of 1005, so it is still queued.
    EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(RunLoopTest, WorkPostedWithDelayZeroRunsOnALaterTurnNeverInsideTheCall)
{
    bool inner = false;
    bool innerRanInsideOuter = false;
    loop.post([&] {
        loop.performAfter(this, "later", 0, [&] { inner = true; });
        // Copied straight after the scheduling call: had performAfter run its work inline, inner
        // would already be true here.
        innerRanInsideOuter = inner;
        ran.push_back("outer");
    });
    EXPECT_TRUE(ran.empty()) << "ran inside post()";

    loop.runOnce();
    EXPECT_EQ(ran, std::vector<std::string> {"outer"});
    EXPECT_FALSE(innerRanInsideOuter);
    EXPECT_FALSE(inner) << "work posted during a turn ran in that same turn";
    loop.runOnce();
    EXPECT_TRUE(inner);

    // runUntilIdle and advance keep going until what was posted for now has run.
    int chain = 0;
    // The callback posts itself through a reference, so step has to outlive the turns. Runs one
    // and two post again, the third does not, and chain stops at 3.
    std::function<void()> step = [&] {
        if (++chain < 3)
            loop.post(step);
    };
    loop.post(step);
    loop.runUntilIdle();
    EXPECT_EQ(chain, 3);
}

// Every case schedules the same five performs, applies one cancel, then advances past their common
// due time. What still runs shows exactly what the cancel matched.
TEST_F(RunLoopTest, CancelMatchesTargetSelectorAndArgument)
{
    // Only the addresses matter: they are the identities of two separate targets.
    int a = 0, b = 0;
    struct Case {
        const char* what;
        std::function<void(RunLoop&)> cancel;
        std::vector<std::string> survivors;
    };
    const std::vector<std::string> all {"A.hide()", "A.hide(1)", "A.hide(\"1\")", "A.show()", "B.hide()"};
    const Case cases[] = {
        {"target+selector: null argument only", [&](RunLoop& l) { l.cancelPerforms(&a, "hide"); },
            {"A.hide(1)", "A.hide(\"1\")", "A.show()", "B.hide()"}},
        {"integer argument is not its text", [&](RunLoop& l) { l.cancelPerforms(&a, "hide", Value(1)); },
            {"A.hide()", "A.hide(\"1\")", "A.show()", "B.hide()"}},
        {"text argument", [&](RunLoop& l) { l.cancelPerforms(&a, "hide", Value("1")); },
            {"A.hide()", "A.hide(1)", "A.show()", "B.hide()"}},
        {"every perform of the target", [&](RunLoop& l) { l.cancelPerforms(&a); }, {"B.hide()"}},
        {"no match", [&](RunLoop& l) { l.cancelPerforms(&b, "show"); }, all},
        {"other target", [&](RunLoop& l) { l.cancelPerforms(&b, "hide", Value()); },
            {"A.hide()", "A.hide(1)", "A.hide(\"1\")", "A.show()"}},
    };
    for (const auto& c : cases) {
        ran.clear();
        // The returned callback holds its own copy of the text, since the parameter is gone by the
        // time the loop runs it.
        auto record = [this](std::string s) { return [this, s] { ran.push_back(s); }; };
        loop.performAfter(&a, "hide", 1, record("A.hide()"));
        loop.performAfter(&a, "hide", Value(1), 1, record("A.hide(1)"));
        loop.performAfter(&a, "hide", Value("1"), 1, record("A.hide(\"1\")"));
        loop.performAfter(&a, "show", 1, record("A.show()"));
        loop.performAfter(&b, "hide", 1, record("B.hide()"));
        c.cancel(loop);
        loop.advance(2);
        EXPECT_EQ(ran, c.survivors) << c.what;
        // Survivors have fired and cancelled items are gone, so the next case starts with an empty
        // queue.
        EXPECT_EQ(loop.pendingCount(), 0u);
    }
}

TEST_F(RunLoopTest, HasPerformsAndCancelById)
{
    int target = 0;
    auto id = loop.performAfter(&target, "timeOut", 30, [&] { ran.push_back("timeOut"); });
    auto posted = loop.post([&] { ran.push_back("post"); }, 1);
    EXPECT_TRUE(loop.hasPerforms(&target));
    EXPECT_TRUE(loop.hasPerforms(&target, "timeOut"));
    EXPECT_FALSE(loop.hasPerforms(&target, "other"));
    loop.cancel(posted);
    // Reaches 1029. The post was due at 1001, so its silence proves the cancel by id, while the
    // perform is still one second short of 1030.
    loop.advance(29);
    EXPECT_TRUE(ran.empty());
    loop.cancel(id);
    EXPECT_FALSE(loop.hasPerforms(&target));
    // Moves to 1034, beyond the 1030 at which the cancelled perform would have fired.
    loop.advance(5);
    EXPECT_TRUE(ran.empty());
}

TEST_F(RunLoopTest, ACancelInsideACallbackStopsAnItemDueInTheSameTurn)
{
    int target = 0;
    // Both items are due at 1000 and this one was scheduled first, so it runs first and withdraws
    // the other although that one is already due.
    loop.post([&] {
        ran.push_back("first");
        loop.cancelPerforms(&target);
    });
    loop.performAfter(&target, "second", 0, [&] { ran.push_back("second"); });
    loop.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string> {"first"});
}

// What a perform captured lives until it fires or is cancelled, and is released then; releasing it may
// call back into the loop.
TEST_F(RunLoopTest, ADelayedPerformKeepsItsCaptureAliveUntilItFiresOrIsCancelled)
{
    struct Page {
        Page(RunLoop& l, std::vector<std::string>& r)
            : loop(l)
            , ran(r)
        {
        }
        RunLoop& loop;
        std::vector<std::string>& ran;
        ~Page()
        {
            // Binds to the fixture's vector and not to the member of the dying Page, so the posted
            // callback can still use it after the destructor has returned.
            loop.post([&ran = ran] { ran.push_back("posted by destructor"); });
        }
    };
    for (bool cancel : {false, true}) {
        ran.clear();
        auto page = std::make_shared<Page>(loop, ran);
        std::weak_ptr<Page> watch = page;
        loop.performAfter(page.get(), "delayGoto", 2, [page, this] { ran.push_back("fired"); });
        // From here the scheduled callback is the remaining owner, and the weak pointer shows when
        // the loop lets go of it.
        page.reset();
        // Half of the delay of 2 has passed, so the perform must still be waiting and the Page
        // alive.
        loop.advance(1);
        EXPECT_FALSE(watch.expired()) << "cancel=" << cancel;
        // The temporary from watch.lock() keeps the target alive until the statement ends; the
        // Page is then destroyed just after cancelPerforms returns.
        if (cancel)
            loop.cancelPerforms(watch.lock().get(), "delayGoto");
        else
            loop.advance(1);
        EXPECT_TRUE(watch.expired()) << "cancel=" << cancel;
        // Gives the work posted by the destructor its turn before the order is compared.
        loop.runUntilIdle();
        auto expected = cancel ? std::vector<std::string> {"posted by destructor"}
                               : std::vector<std::string> {"fired", "posted by destructor"};
        EXPECT_EQ(ran, expected);
    }
}

TEST_F(RunLoopTest, AdvanceRunsWhatFallsDueWhileAdvancingAndEndsAtTheTarget)
{
    loop.post(
        [&] {
            // Runs at 1001, and the delays below count from that moment: 1001 + 1 = 1002 and 1001
            // + 5 = 1006.
            ran.push_back("1");
            loop.post([&] { ran.push_back("2@" + std::to_string(int(loop.now()))); }, 1);
            loop.post([&] { ran.push_back("6@" + std::to_string(int(loop.now()))); }, 5);
        },
        1);
    // Stops at 1003, which takes in the nested item due at 1002 and leaves the one due at 1006 for
    // the next advance.
    loop.advance(3);
    EXPECT_EQ(ran, (std::vector<std::string> {"1", "2@1002"}));
    EXPECT_EQ(loop.now(), 1003);
    loop.advance(3);
    EXPECT_EQ(ran.back(), "6@1006");
    EXPECT_EQ(loop.now(), 1006);
}

TEST_F(RunLoopTest, RunUntilReturnsFalseAtOnceOnlyWhenNothingIsLeft)
{
    EXPECT_FALSE(loop.runUntil(loop.now() + 100));

    loop.post([&] { ran.push_back("post"); });
    EXPECT_TRUE(loop.runUntil(loop.now() + 100));
    EXPECT_EQ(ran, std::vector<std::string> {"post"});
    EXPECT_FALSE(loop.runUntil(loop.now() + 100));

    // An fd source alone is something to wait for: the turn returns once it has served it.
    Pipe pipe;
    // Written before the source is added, so the descriptor is already readable when the loop
    // first looks at it.
    pipe.put();
    auto id = loop.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents) {
        pipe.drain();
        ran.push_back("read");
    });
    EXPECT_TRUE(loop.runUntil(loop.now() + 100));
    EXPECT_EQ(ran.back(), "read");
    loop.removeFdSource(id);
    // With its source removed the loop has nothing to wait for again, as at the start.
    EXPECT_FALSE(loop.runUntil(loop.now() + 100));

    // A date already passed runs what is due and returns.
    loop.post([] {}, 50);
    // The item due 50 seconds later is not reached, yet it counts as something left, so the result
    // is true and one item stays pending.
    EXPECT_TRUE(loop.runUntil(loop.now() - 1));
    EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(RunLoopTest, StopEndsRunFromInsideAndFromAnotherThread)
{
    // The stop comes at 1000, before "b" is due at 1001, so run() returns without reaching it.
    loop.post([&] {
        ran.push_back("a");
        loop.stop();
    });
    loop.post([&] { ran.push_back("b"); }, 1);
    loop.run();
    EXPECT_EQ(ran, std::vector<std::string> {"a"});

    // Nothing orders the two threads, so stop() may come before run() has begun. A stop forgotten
    // in that case would leave run() sleeping, as "b" is due on a clock that stands still.
    std::thread stopper([&] { loop.stop(); });
    loop.run(); // returns whether the stop came before or while it slept
    stopper.join();
}

// Posts from several threads all arrive, each thread's in its own order, and wake a loop sleeping with
// nothing due on a frozen virtual clock.
TEST_F(RunLoopTest, PostsFromOtherThreadsWakeTheLoopAndKeepEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPosts = 100;
    // Filled by callbacks on the main loop's thread, so neither this nor total needs a lock
    // although four threads post.
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                RunLoop::postToMain([&, t, i] {
                    seen[t].push_back(i);
                    ++total;
                });
        });

    // A watchdog moves the clock past the date only if the posts never woke the loop.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool gaveUp = false;
    std::thread watchdog([&] {
        std::unique_lock l(lock);
        // The limit is 20 real seconds. The predicate covers a finish signalled before this wait
        // begins; on a timeout the clock jumps 10 seconds, past the date 5 seconds ahead, which
        // ends the loop below.
        if (!done.wait_for(l, std::chrono::seconds(20), [&] { return finished; })) {
            gaveUp = true;
            clock().set(clock().now() + 10);
        }
    });
    loop.post([] {}, 100); // something to sleep for, so that only a wake-up ends the sleep
    double date = loop.now() + 5;
    // One runUntil may return with just part of the posts served, so it is repeated until 4 * 100
    // = 400 have run or the date has passed.
    while (total < kThreads * kPosts && loop.now() < date)
        loop.runUntil(date);
    {
        std::lock_guard l(lock);
        // Set under the mutex so that the watchdog cannot check the flag and then miss the
        // notification.
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(total, kThreads * kPosts);
    std::vector<int> inOrder(kPosts);
    for (int i = 0; i < kPosts; ++i)
        inOrder[i] = i;
    for (const auto& s : seen)
        EXPECT_EQ(s, inOrder);
}

TEST_F(RunLoopTest, PostToMainAndWaitRunsInlineOnMainAndBlocksElsewhere)
{
    bool ranInline = false;
    RunLoop::postToMainAndWait([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);
    // The inline call left nothing behind in the queue.
    EXPECT_EQ(loop.pendingCount(), 0u);

    std::thread::id ranOn;
    bool seenAfterReturn = false;
    std::atomic<bool> workerDone {false};
    std::thread worker([&] {
        int value = 0;
        // The callback writes to a local of the worker, which works because the call does not
        // return before the work has run.
        RunLoop::postToMainAndWait([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        seenAfterReturn = value == 42;
        workerDone = true;
    });
    // The main thread has to turn its loop here. Joining first would block both threads, each
    // waiting for the other.
    EXPECT_TRUE(loop.spinUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(seenAfterReturn);
}

TEST_F(RunLoopTest, BoundedPostToMainAndWaitGivesUpAndTheWorkNeverRunsLate)
{
    bool gotThrough = true;
    bool lateRun = false;
    // The main thread sits in join() and cannot serve the work, so the wait runs out after 0.05
    // seconds and returns false.
    std::thread worker([&] { gotThrough = RunLoop::postToMainAndWait([&] { lateRun = true; }, 0.05); });
    worker.join(); // the main loop is not turning
    EXPECT_FALSE(gotThrough);
    // Turning the loop now shows that the abandoned work was withdrawn and is not merely late.
    loop.runUntilIdle();
    EXPECT_FALSE(lateRun);

    // Work dropped by a reset releases an unbounded waiter instead of leaving it blocked.
    std::atomic<bool> returned {false};
    std::thread waiter([&] {
        RunLoop::postToMainAndWait([&] { lateRun = true; });
        returned = true;
    });
    // The reset must find the work already queued; run earlier it would drop nothing, and the
    // waiter would then block on a loop that no longer turns.
    while (loop.pendingCount() == 0)
        std::this_thread::yield();
    loop.reset();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(lateRun);
}

TEST_F(RunLoopTest, EachThreadHasItsOwnLoopOnTheMainClock)
{
    RunLoop* workerLoop = nullptr;
    // The flags start as the opposite of what is expected, so a check skipped on the worker shows
    // up as a failure.
    bool workerIsCurrent = false, workerIsMain = true, mainIsCurrentThere = true, emptyReturnsFalse = false;
    std::shared_ptr<fnd::Clock> workerClock;
    std::thread([&] {
        workerLoop = &RunLoop::current();
        workerIsCurrent = workerLoop->isCurrent() && &RunLoop::current() == workerLoop;
        workerIsMain = workerLoop->isMain();
        mainIsCurrentThere = RunLoop::main().isCurrent();
        workerClock = workerLoop->clock();
        emptyReturnsFalse = !workerLoop->runUntil(workerLoop->now() + 0.1);
    }).join();
    // The worker has ended by now, so its loop is compared by address and not used.
    EXPECT_NE(workerLoop, &loop);
    EXPECT_TRUE(workerIsCurrent);
    EXPECT_FALSE(workerIsMain);
    EXPECT_FALSE(mainIsCurrentThere);
    // Both loops hold the same clock object, which is why advancing the main loop also makes work
    // on a worker fall due.
    EXPECT_EQ(workerClock, loop.clock());
    EXPECT_TRUE(emptyReturnsFalse);
    EXPECT_EQ(&RunLoop::current(), &loop);
    EXPECT_TRUE(loop.isMain());
    EXPECT_TRUE(loop.isCurrent());
}

// A worker turning its loop in slices, as the fetch pool does: an fd event ends a slice although virtual
// time stands still, and a delayed perform on the worker falls due when the test advances the shared clock.
TEST_F(RunLoopTest, AWorkerLoopInSlicesWakesForFdEventsAndForTheSharedVirtualClock)
{
    for (bool byClock : {false, true}) {
        Pipe pipe;
        std::atomic<bool> ready {false};
        std::atomic<int> slices {0};
        // Written on the worker and read after the join, so it needs no lock.
        std::string endedBy;
        fnd::Thread thread([&](fnd::Thread&) {
            RunLoop& mine = RunLoop::current();
            bool keepRunning = true;
            auto source = mine.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents) {
                pipe.drain();
                endedBy = "fd";
                keepRunning = false;
            });
            mine.performAfter(&pipe, "timeOut", 30, [&] {
                endedBy = "timeOut@" + std::to_string(int(mine.now()));
                keepRunning = false;
            });
            // Set once the perform is scheduled. If the test advanced the clock before that, the
            // perform would be due at 1060 instead of 1030 and would not fire.
            ready = true;
            // With the clock at 1000 a slice's end, 1000.1, is not reached by waiting; a slice
            // returns because of an event or a clock change.
            while (keepRunning && mine.runUntil(mine.now() + 0.1))
                ++slices;
            // Both callbacks refer to locals of this body, so they are withdrawn before it
            // returns.
            mine.removeFdSource(source);
            mine.cancelPerforms(&pipe);
        });
        thread.start();
        while (!ready)
            std::this_thread::yield();
        if (byClock)
            loop.advance(30);
        else
            pipe.put();
        // Keeps the main loop turning until the worker is done, so the join that follows has
        // little left to wait for.
        EXPECT_TRUE(loop.spinUntil([&] { return thread.isFinished(); }));
        thread.join();
        EXPECT_EQ(endedBy, byClock ? "timeOut@1030" : "fd");
    }
}

TEST_F(RunLoopTest, FdSourcesReportReadyEventsAndMayChangeFromInsideTheirCallback)
{
    Pipe pipe;
    std::vector<std::string> events;
    // Declared ahead of the callback, which needs its own id. The id is assigned before the next
    // turn, and so before the callback can use it.
    RunLoop::ItemId writer = 0;
    writer = loop.addFdSource(pipe.writeEnd, FdEvents::Write, [&](FdEvents ready) {
        events.push_back(ready == FdEvents::Write ? "write" : "?");
        // An empty pipe stays writable, so without this the source would be reported again on the
        // following turns and "write" would appear more than once.
        loop.updateFdSource(writer, FdEvents::None);
    });
    RunLoop::ItemId reader = 0;
    reader = loop.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents ready) {
        events.push_back(ready == FdEvents::Read ? "read" : "?");
        loop.removeFdSource(reader); // without draining: it must not be called again
    });
    loop.runOnce();
    EXPECT_EQ(events, std::vector<std::string> {"write"});
    pipe.put();
    loop.runOnce();
    loop.runOnce();
    EXPECT_EQ(events, (std::vector<std::string> {"write", "read"}));

    // Watching is switched on again after the callback had set it to None; only the write half is
    // reported, as the exact comparison in the callback checks.
    loop.updateFdSource(writer, FdEvents::ReadWrite); // the write end is never readable
    loop.runOnce();
    EXPECT_EQ(events.back(), "write");
    loop.removeFdSource(writer);
    EXPECT_FALSE(loop.runUntil(loop.now() + 1));
}

TEST_F(RunLoopTest, ASourceRemovedByAnEarlierCallbackOfTheTurnIsNotCalled)
{
    Pipe first, second;
    std::vector<std::string> called;
    RunLoop::ItemId secondId = 0;
    // The first source is added before the second exists, so its callback reads secondId by
    // reference when it runs.
    loop.addFdSource(first.readEnd, FdEvents::Read, [&](FdEvents) {
        called.push_back("first");
        first.drain();
        loop.removeFdSource(secondId);
    });
    secondId
        = loop.addFdSource(second.readEnd, FdEvents::Read, [&](FdEvents) { called.push_back("second"); });
    // Both pipes are readable before the turn starts, so the second source is already ready when
    // the first callback removes it.
    first.put();
    second.put();
    loop.runOnce();
    EXPECT_EQ(called, std::vector<std::string> {"first"});
}

TEST_F(RunLoopTest, AHangUpIsReportedAsTheWatchedEvent)
{
    Pipe pipe;
    FdEvents got = FdEvents::None;
    auto id = loop.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents ready) { got = ready; });
    // Nothing was written, so the reader has just the end of file to find. It must still be called
    // with Read, the event it asked for.
    pipe.closeWrite();
    loop.runOnce();
    EXPECT_EQ(got, FdEvents::Read);
    loop.removeFdSource(id);
}

TEST_F(RunLoopTest, SpinUntilServesSourcesWhileVirtualTimeStandsStill)
{
    Pipe pipe;
    bool read = false;
    loop.post([&] { ran.push_back("delayed"); }, 1);
    loop.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents) {
        pipe.drain();
        read = true;
    });
    std::thread writer([&] { pipe.put(); });
    EXPECT_TRUE(loop.spinUntil([&] { return read; }));
    writer.join();
    // The pipe event was served at 1000, and the post due at 1001 therefore has not run.
    EXPECT_EQ(loop.now(), 1000);
    EXPECT_TRUE(ran.empty());

    // The condition is never met and the virtual clock stands still, so the limit of 0.05 has to
    // pass in real time.
    EXPECT_FALSE(loop.spinUntil([] { return false; }, 0.05));
}

TEST_F(RunLoopTest, ResetForgetsItemsTimersAndSources)
{
    Pipe pipe;
    // A byte is already waiting, so a source that survived the reset would fire on the next turn.
    pipe.put();
    int target = 0;
    auto capture = std::make_shared<int>(1);
    std::weak_ptr<int> watch = capture;
    loop.performAfter(&target, "x", 1, [capture] {});
    auto timer = loop.scheduleTimer(1, true, [&](fnd::Timer&) { ran.push_back("timer"); });
    loop.addFdSource(pipe.readEnd, FdEvents::Read, [&](FdEvents) { ran.push_back("fd"); });
    // The scheduled callback is now the last owner, so the weak pointer expires only if reset()
    // destroys the callback itself.
    capture.reset();
    loop.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_FALSE(loop.runUntil(loop.now() + 5));
    // Passes the due time of the perform and the timer, so either would run here if it were still
    // registered.
    loop.advance(5);
    EXPECT_TRUE(ran.empty());
}

TEST(Thread, CancelOnlySetsAFlagTheBodyChecks)
{
    std::atomic<bool> started {false};
    std::atomic<int> turns {0};
    fnd::Thread thread([&](fnd::Thread& self) {
        started = true;
        // The thread ends because the body polls the flag; a body that did not look would keep
        // join() waiting.
        while (!self.isCancelled())
            ++turns;
    });
    EXPECT_FALSE(thread.isFinished());
    thread.start();
    // Makes sure the body is running before the cancel, so the check that follows sees a started,
    // unfinished thread.
    while (!started)
        std::this_thread::yield();
    EXPECT_FALSE(thread.isFinished());
    thread.cancel();
    thread.join();
    EXPECT_TRUE(thread.isCancelled());
    EXPECT_TRUE(thread.isFinished());
}

} // namespace
