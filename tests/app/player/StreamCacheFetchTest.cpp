/*
 * Drives the cache's fetching against a file server whose next replies are scripted, and checks
 * what each outcome leaves behind: segments, failure count and state. A test queues replies,
 * starts a fetch, and either waits for it to end or holds it at a server gate to look at it half
 * done. Expected layouts are written as offset+length for each segment in file order, with a star
 * on those whose bytes are held. A fetch that completes sets the failure count back to zero, while
 * five failures in a row put the cache in Failed.
 */
#include "player/AudioStreamerCacheFile.h"
#include "player/URLConnAudioStreamer.h"

#include "kit/ZelURLConnPool.h"

#include "app/player/StreamTesting.h"

#include "support/TestRoot.h"

#include <gtest/gtest.h>

namespace {

using streamtest::ended;
using streamtest::layout;
using streamtest::readThrough;
using streamtest::waitFor;

using Cache = AudioStreamerCacheFile;
using streamtest::Reply;

// That is 262144 bytes, so a range that runs to the end of the file closes at 262143.
constexpr std::int64_t kSize = 256 * 1024;

class StreamCacheFetchTest : public support::DeviceTest {
protected:
    // The caches stop before the server goes, so no fetch of theirs is left running against it.
    // The pool is shared by the whole process and is reset so that one test's connections or
    // cancellation do not reach the next.
    void TearDown() override
    {
        for (auto& cache : caches)
            cache->stopWork();
        server.stop();
        ZelURLConnPool::sharedPool()->reset();
        support::DeviceTest::TearDown();
    }

    std::shared_ptr<Cache> cache()
    {
        // The running number (H0, H1 and so on) gives each cache of a test an address of its own,
        // so that cases in a loop start without the segments of the case before.
        caches.push_back(
            Cache::cacheFileWithURL(server.url() + "?id=7&hash=H" + std::to_string(caches.size())));
        return caches.back();
    }
    // A cache holding the first 1000 bytes after a first fetch that broke off there (one failure).
    std::shared_ptr<Cache> partlyCached(Reply second)
    {
        // Both replies are queued here, but the second is left for the fetch that the caller
        // starts.
        server.script({{Reply::Truncate, 1000}, second});
        auto made = cache();
        made->startWorkWithPosition(0, true);
        EXPECT_TRUE(ended(*made));
        // Bytes that came before the break are kept and the open segment is split behind them:
        // 0+1000* and 1000+261144.
        EXPECT_EQ(layout(*made), "0+1000* 1000+" + std::to_string(kSize - 1000));
        EXPECT_EQ(made->errorCount(), 1);
        return made;
    }

    support::Watchdog watchdog {120};
    // Must stay declared above the server, which is built from it: members are initialised in the
    // order of declaration.
    const fnd::Data file = streamtest::pseudoRandomBytes(kSize, 11);
    streamtest::FileServer server {file};
    std::vector<std::shared_ptr<Cache>> caches;
};

TEST_F(StreamCacheFetchTest, FirstFetchTakesTheWholeFileAndSizesTheCache)
{
    auto made = cache();
    EXPECT_FALSE(made->isInitialized());
    EXPECT_TRUE(made->isSupportRangeHeader());
    made->startWorkWithPosition(0, false);
    EXPECT_EQ(made->state(), Cache::Working);
    EXPECT_EQ(readThrough(*made), file);

    ASSERT_TRUE(ended(*made));
    // One request serves the whole read, so reading along with a running fetch must not start a
    // second one.
    EXPECT_EQ(server.ranges(), std::vector<std::string> {""});
    EXPECT_EQ(layout(*made), "0+" + std::to_string(kSize) + "*");
    EXPECT_TRUE(made->isFinished());
    EXPECT_EQ(made->state(), Cache::Idle);
    EXPECT_EQ(made->pathExtension(), "mp3");
    EXPECT_EQ(made->lastModified(), fnd::Date {784111777});
    EXPECT_TRUE(made->isSupportRangeHeader());
}

TEST_F(StreamCacheFetchTest, ARangeThatRunsPastTheAskedSegmentIsACountedFailure)
{
    // A hole in the middle: the fetch asks for bytes 1000-1999 only.
    const std::string tail = "2000+" + std::to_string(kSize - 2000) + "*";
    struct Case {
        const char* name;
        Reply reply;
        std::string layout;
        std::int32_t errors;
    };
    // The failure from partlyCached is already on the count, so a rejected reply makes 2 and an
    // accepted one clears it to 0.
    const std::vector<Case> cases = {
        {"ending 500 bytes past the segment", {Reply::LongRange, 500}, "0+1000* 1000+1000 " + tail, 2},
        {"the asked range", {Reply::Normal}, "0+1000* 1000+1000* " + tail, 0},
    };
    for (const auto& c : cases) {
        auto made = partlyCached(c.reply);
        // Filling everything from 2000 on leaves bytes 1000 to 1999 as the one gap, which gives
        // the next range an end before the end of the file.
        made->writeData(fnd::Data(file.begin() + 2000, file.end()), 2000);
        ASSERT_EQ(layout(*made), "0+1000* 1000+1000 " + tail) << c.name;
        made->startWorkWithPosition(0, false);
        ASSERT_TRUE(ended(*made)) << c.name;
        // The start is at 0, yet the range begins at 1000: bytes already held are not asked for
        // again.
        EXPECT_EQ(server.ranges().back(), "bytes=1000-1999") << c.name;
        EXPECT_EQ(layout(*made), c.layout) << c.name;
        EXPECT_EQ(made->errorCount(), c.errors) << c.name;
        streamtest::expectFinishedBytesMatch(*made, file);
    }
}

TEST_F(StreamCacheFetchTest, RepliesThatDoNotDescribeTheAskedBytesAreCountedFailures)
{
    const std::string rest = std::to_string(kSize - 1000);
    // A reply that breaks off 1000 bytes into the open segment still adds them, which leaves
    // 2000+260144 to fetch.
    const std::string afterStall = "0+1000* 1000+1000* 2000+" + std::to_string(kSize - 2000);
    struct Case {
        const char* name;
        Reply reply;
        std::string layout;
        std::int32_t errors;
    };
    // Three outcomes are told apart. A reply whose description does not fit adds nothing, one that
    // fits but breaks off keeps its bytes and still counts, and one that reports another file size
    // empties the layout, dropping even the first 1000 bytes. A whole file sent for a range is
    // accepted, but range support is then marked as missing.
    const std::vector<Case> cases = {
        {"a range shifted off the asked offset", {Reply::ShiftRange, 500}, "0+1000* 1000+" + rest, 2},
        {"no length", {Reply::NoLength}, "0+1000* 1000+" + rest, 2},
        {"an error status", {Reply::Status, 500}, "0+1000* 1000+" + rest, 2},
        {"a web page", {Reply::Html}, "0+1000* 1000+" + rest, 2},
        {"cut off", {Reply::Truncate, 1000}, afterStall, 2},
        {"stalled for 30 s", {Reply::Stall, 1000}, afterStall, 2},
        {"a file of another size", {Reply::OtherSize}, "", 2},
        {"the whole file for a range", {Reply::IgnoreRange}, "0+1000* 1000+" + rest + "*", 0},
        {"the asked range", {Reply::Normal}, "0+1000* 1000+" + rest + "*", 0},
    };
    for (const auto& c : cases) {
        auto made = partlyCached(c.reply);
        made->startWorkWithPosition(0, false);
        if (c.reply.kind == Reply::Stall) {
            // The clock may move only once the 1000 bytes have arrived and the server is holding
            // the rest. Otherwise the timeout could strike first and the layout would lack the
            // second segment.
            ASSERT_TRUE(waitFor([&] { return made->urlConn() && made->urlConn()->bufferLength() == 1000; }));
            ASSERT_TRUE(server.gate("stall").waitForWaiting(1));
            advance(30);
        }
        ASSERT_TRUE(ended(*made)) << c.name;
        EXPECT_EQ(server.ranges().back(), "bytes=1000-" + std::to_string(kSize - 1)) << c.name;
        EXPECT_EQ(layout(*made), c.layout) << c.name;
        EXPECT_EQ(made->errorCount(), c.errors) << c.name;
        EXPECT_EQ(made->state(), Cache::Idle) << c.name;
        streamtest::expectFinishedBytesMatch(*made, file);
        if (c.reply.kind == Reply::IgnoreRange) {
            EXPECT_FALSE(made->isSupportRangeHeader());
        }
        if (c.reply.kind == Reply::Stall)
            server.gate("stall").give();
    }
}

TEST_F(StreamCacheFetchTest, FirstRepliesWithoutAUsableSizeAreCountedFailures)
{
    // With no size known yet there is nothing to lay segments out over, so the cache must stay
    // uninitialised after each of these.
    for (const auto& reply :
        std::vector<Reply> {{Reply::NoLength}, {Reply::Html}, {Reply::Status, 404}, {Reply::Huge}}) {
        server.script({reply});
        auto made = cache();
        made->startWorkWithPosition(0, false);
        ASSERT_TRUE(ended(*made)) << reply.kind;
        EXPECT_FALSE(made->isInitialized()) << reply.kind;
        EXPECT_EQ(made->errorCount(), 1) << reply.kind;
        EXPECT_EQ(made->state(), Cache::Idle) << reply.kind;
    }
}

TEST_F(StreamCacheFetchTest, FiveFailuresInARowFailTheCacheUntilARestart)
{
    server.script({{Reply::Status, 500}, {Reply::Status, 500}, {Reply::Status, 500}, {Reply::Status, 500},
        {Reply::Status, 500}});
    auto made = cache();
    EXPECT_TRUE(readThrough(*made).empty());
    EXPECT_EQ(made->state(), Cache::Failed);
    EXPECT_EQ(made->errorCount(), 5);
    EXPECT_EQ(server.ranges().size(), 5u);
    // Without the restart flag a failed cache sends nothing, so the server still counts five
    // requests.
    made->startWorkWithPosition(0, false);
    EXPECT_EQ(server.ranges().size(), 5u);

    // The flag clears the count and lets fetching go on. The script is used up by now, so the
    // server answers with the file.
    made->startWorkWithPosition(0, true);
    EXPECT_EQ(made->errorCount(), 0);
    EXPECT_EQ(readThrough(*made), file);
    ASSERT_TRUE(ended(*made));
    EXPECT_EQ(made->state(), Cache::Idle);
}

TEST_F(StreamCacheFetchTest, LiveBytesAreReadableBeforeTheFetchEnds)
{
    server.script({{Reply::Drip, 65536}});
    auto made = cache();
    made->startWorkWithPosition(0, false);
    fnd::Data first;
    ASSERT_TRUE(waitFor([&] {
        first = made->dataWithPosition(0, 32768);
        return !first.empty();
    }));
    EXPECT_EQ(first, fnd::Data(file.begin(), file.begin() + 32768));
    EXPECT_TRUE(made->isWorkExecuting());
    // Live bytes are served from the running fetch and enter the cache's own size only later, so
    // it is still 0 here.
    EXPECT_EQ(made->currentSize(), 0);
    // The read starts at 65436 and wants 4096 bytes, but just 100 of them have arrived. It gives
    // nothing instead of a short piece.
    EXPECT_TRUE(made->dataWithPosition(65536 - 100, 4096).empty());
    server.gate("drip").give();
    EXPECT_EQ(readThrough(*made), file);
}

TEST_F(StreamCacheFetchTest, FetchesTheCacheDropsItselfNeitherCountNorWriteAfterAStop)
{
    // A seek drops the stalled whole-file fetch: no failure is counted and its bytes still serve. The new
    // fetch is held after its first bytes, so that it cannot have ended when its state is read.
    server.script({{Reply::Stall, 1000}, {Reply::Drip, 1000}});
    auto made = cache();
    made->startWorkWithPosition(0, false);
    ASSERT_TRUE(waitFor([&] { return made->urlConn() && made->urlConn()->bufferLength() == 1000; }));
    ASSERT_TRUE(server.gate("stall").waitForWaiting(1));
    made->startWorkWithPosition(kSize / 2, false);
    EXPECT_EQ(made->state(), Cache::Working);
    server.gate("drip").give();
    EXPECT_EQ(readThrough(*made, kSize / 2), fnd::Data(file.begin() + kSize / 2, file.end()));
    EXPECT_EQ(readThrough(*made), file);
    EXPECT_EQ(made->errorCount(), 0);
    server.gate("stall").give();

    // A stop leaves nothing written and nothing counted.
    server.script({{Reply::Stall, 1000}});
    auto stopped = cache();
    stopped->startWorkWithPosition(0, false);
    ASSERT_TRUE(waitFor([&] { return stopped->urlConn() && stopped->urlConn()->bufferLength() == 1000; }));
    ASSERT_TRUE(server.gate("stall").waitForWaiting(1));
    // Taken before the stop, after which the cache no longer gives out its connection.
    auto fetch = stopped->urlConn();
    stopped->stopWork();
    EXPECT_EQ(stopped->urlConn(), nullptr);
    EXPECT_FALSE(stopped->isWorkExecuting());
    // The checks below mean something only after the dropped fetch has ended, since a late write
    // or count would come with its end.
    ASSERT_TRUE(waitFor([&] { return fetch->isFinished(); }));
    EXPECT_EQ(stopped->currentSize(), 0);
    EXPECT_EQ(stopped->errorCount(), 0);
    EXPECT_TRUE(stopped->dataWithPosition(0, 100).empty());
    server.gate("stall").give();
}

TEST_F(StreamCacheFetchTest, BytesFetchedBeforeAResetAreNeitherReadNorPlaced)
{
    server.script({{Reply::Stall, 1000}});
    auto made = cache();
    made->startWorkWithPosition(0, false);
    ASSERT_TRUE(waitFor([&] { return made->urlConn() && made->urlConn()->bufferLength() == 1000; }));
    ASSERT_TRUE(server.gate("stall").waitForWaiting(1));
    EXPECT_EQ(made->dataWithPosition(0, 100).size(), 100u);
    // The size is the one already known, so the reset alone, and not a change of size, must make
    // the fetched bytes unreadable.
    made->setFileSize(kSize);
    EXPECT_TRUE(made->dataWithPosition(0, 100).empty());
    server.gate("stall").give();
    ASSERT_TRUE(ended(*made));
    // The late end of the old fetch leaves one segment without a star: its 1000 bytes were not
    // placed.
    EXPECT_EQ(layout(*made), "0+" + std::to_string(kSize));
    EXPECT_EQ(made->currentSize(), 0);
}

TEST_F(StreamCacheFetchTest, RefusedByACancelledPoolTheFetchIsACountedFailure)
{
    ZelURLConnPool::sharedPool()->cancelAll();
    auto made = cache();
    made->startWorkWithPosition(0, false);
    // Checked without waiting, because the refusal is handled inside the start call itself.
    EXPECT_EQ(made->state(), Cache::Idle);
    EXPECT_EQ(made->errorCount(), 1);
    ZelURLConnPool::sharedPool()->reset();
    EXPECT_EQ(readThrough(*made), file);
}

} // namespace
