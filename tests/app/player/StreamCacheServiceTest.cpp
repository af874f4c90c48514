/*
 * Runs the cache over HTTP on a file of at least 5 MiB, with fault rules that make the service
 * cut, refuse or stall its replies. The tests compare the range asked last, the number of file
 * requests and the segment layout, and read the bytes back to match them with the file. Saved
 * caches are opened again under the same address, to show that held segments are reused and that a
 * changed modification time throws them away. Fault rules must be set before the fetch they are
 * meant for.
 */
#include "player/AudioStreamerCacheFile.h"
#include "player/URLConnAudioStreamer.h"

#include "kit/ZelURLConnPool.h"
#include "network/CMDHelper.h"

#include "app/network/ServiceFixture.h"
#include "app/player/StreamTesting.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using streamtest::ended;
using streamtest::layout;
using streamtest::readThrough;
using streamtest::waitFor;

using Cache = AudioStreamerCacheFile;

constexpr int kRing = 1001;
// 1048576 bytes, the figure that the fault rules and layouts below spell out.
constexpr std::int64_t kMiB = 1 << 20;

// The stream cache against the stand-in service: the signed listen address answers with a redirect to
// the preview file, which takes byte ranges and carries Last-Modified.
class StreamCacheServiceTest : public nettest::ServiceFixture {
protected:
    void SetUp() override
    {
        nettest::ServiceFixture::SetUp();
        mp3 = streamtest::fiveMiBMP3();
        ASSERT_FALSE(mp3.empty()) << "ffmpeg could not make the test file";
        file = streamtest::readAll(mp3);
        // The tests seek to 3 MiB and cut replies at up to 2 MiB, so a shorter file would break
        // their arithmetic.
        ASSERT_GE(file.size(), static_cast<std::size_t>(5 * kMiB));
        service->setPreviewFile(kRing, mp3);
        listenAddress = CMDHelper::getVelquinCMDUri("get_listen",
            R"({"ringid":")" + std::to_string(kRing) + R"(","filetype":"1","type":"0","source":"2"})");
    }
    void TearDown() override
    {
        for (auto& cache : caches)
            cache->stopWork();
        caches.clear();
        // TearDown also runs after a SetUp that failed, when there may be no service. Replies
        // still held by a stall are let go before the fixture shuts it down.
        if (service)
            service->releaseStalls();
        ZelURLConnPool::sharedPool()->reset();
        nettest::ServiceFixture::TearDown();
    }

    // The address is the same on every call, which is what lets a later call find what an earlier
    // cache saved. Earlier caches stay alive in the list until TearDown.
    std::shared_ptr<Cache> open()
    {
        caches.push_back(Cache::cacheFileWithURL(listenAddress));
        return caches.back();
    }
    void fault(const std::string& rules)
    {
        auto parsed = catsvc::parseFault(rules);
        ASSERT_TRUE(parsed) << rules;
        service->setFault("get_listen", *parsed);
    }
    std::string lastRange() const
    {
        auto request = service->lastRequest("get_listen");
        // A request without a range gives the same empty result as no request at all.
        if (!request || !request->headers.count("range"))
            return "";
        return request->headers.at("range");
    }
    // The end of a byte range is inclusive, hence the minus one: a file of 5242880 bytes asked
    // from 1048576 gives bytes=1048576-5242879.
    std::string rangeFrom(std::int64_t offset) const
    {
        return "bytes=" + std::to_string(offset) + "-" + std::to_string(file.size() - 1);
    }

    support::Watchdog watchdog {240};
    std::string mp3;
    fnd::Data file;
    std::string listenAddress;
    std::vector<std::shared_ptr<Cache>> caches;
};

TEST_F(StreamCacheServiceTest, FiveMiBIsCachedSegmentBySegmentAndReadBackByteIdentical)
{
    // Three replies break off after 1 MiB each, so the fourth has to start at 3 MiB and bring the
    // rest, which makes four requests.
    fault("truncate:1048576,times:3");
    auto cache = open();
    EXPECT_EQ(readThrough(*cache), file);
    ASSERT_TRUE(ended(*cache));

    EXPECT_EQ(service->hits("get_listen:file"), 4);
    EXPECT_EQ(lastRange(), rangeFrom(3 * kMiB));
    EXPECT_EQ(layout(*cache),
        "0+1048576* 1048576+1048576* 2097152+1048576* 3145728+" + std::to_string(file.size() - 3 * kMiB)
            + "*");
    // The last fetch ran to its end, which leaves the count at zero despite the three cuts before
    // it.
    EXPECT_EQ(cache->errorCount(), 0);
    EXPECT_EQ(cache->pathExtension(), "mp3");
    EXPECT_TRUE(cache->lastModified().has_value());
}

TEST_F(StreamCacheServiceTest, ASeekFetchesOnlyWhatIsMissing)
{
    fault("truncate:1048576,times:1");
    auto cache = open();
    cache->startWorkWithPosition(0, true);
    ASSERT_TRUE(ended(*cache));
    ASSERT_EQ(cache->currentSize(), kMiB);

    const std::int64_t seek = 3 * kMiB;
    cache->startWorkWithPosition(seek, true);
    EXPECT_EQ(readThrough(*cache, seek), fnd::Data(file.begin() + seek, file.end()));
    // The range starts at the first missing byte and not at the seek position, so this one fetch
    // also fills the stretch from 1 to 3 MiB and the full read below needs no third request.
    EXPECT_EQ(lastRange(), rangeFrom(kMiB));
    ASSERT_TRUE(ended(*cache));
    EXPECT_EQ(readThrough(*cache), file);
    EXPECT_EQ(service->hits("get_listen:file"), 2);
}

TEST_F(StreamCacheServiceTest, ASavedCacheIsFoundAgainAfterARestart)
{
    fault("truncate:2097152,times:1");
    auto cache = open();
    cache->startWorkWithPosition(0, true);
    ASSERT_TRUE(ended(*cache));
    ASSERT_TRUE(cache->save());
    root().reopen();

    auto again = open();
    // The first cache is still alive in the list, so this shows that a new object was made and its
    // 2 MiB came from what was saved.
    ASSERT_NE(again, cache);
    EXPECT_EQ(again->currentSize(), 2 * kMiB);
    EXPECT_EQ(readThrough(*again), file);
    EXPECT_EQ(lastRange(), rangeFrom(2 * kMiB));
    EXPECT_EQ(service->hits("get_listen:file"), 2);
    ASSERT_TRUE(ended(*again));
    ASSERT_TRUE(again->save());
    root().reopen();

    auto whole = open();
    // Finished before any start: the complete file is read from the saved segments, and the
    // request count stays at 2.
    EXPECT_TRUE(whole->isFinished());
    EXPECT_EQ(readThrough(*whole), file);
    EXPECT_EQ(service->hits("get_listen:file"), 2);
}

TEST_F(StreamCacheServiceTest, AChangedLastModifiedDiscardsTheOldSegments)
{
    fault("truncate:1048576,times:1");
    auto cache = open();
    cache->startWorkWithPosition(0, true);
    ASSERT_TRUE(ended(*cache));
    ASSERT_TRUE(cache->save());
    const std::string folder = Cache::getCachePathWithName(cache->cacheName());
    ASSERT_TRUE(fnd::files::exists(folder));

    // The service now has another file of the same size, changed a day later.
    const fnd::Data changed = streamtest::pseudoRandomBytes(file.size(), 5);
    const std::string changedPath = root().path() + "/changed.mp3";
    ASSERT_TRUE(fnd::files::write(changedPath, changed));
    // Set explicitly, because Last-Modified counts whole seconds and two files written close
    // together could carry the same one.
    std::filesystem::last_write_time(
        changedPath, std::filesystem::last_write_time(mp3) + std::chrono::hours(24));
    service->setPreviewFile(kRing, changedPath);

    auto reopened = open();
    ASSERT_EQ(reopened->currentSize(), kMiB);
    // This fetch is spent on finding the change. It ends as one failure with segments, date and
    // saved folder gone, and the new bytes come with the next fetch.
    reopened->startWorkWithPosition(0, false);
    ASSERT_TRUE(ended(*reopened));
    EXPECT_FALSE(reopened->isInitialized());
    EXPECT_TRUE(reopened->segments().empty());
    EXPECT_FALSE(reopened->lastModified().has_value());
    EXPECT_EQ(reopened->errorCount(), 1);
    EXPECT_FALSE(fnd::files::exists(folder));

    EXPECT_EQ(readThrough(*reopened), changed);
    // With the size forgotten, the file is asked for from scratch, without a range.
    EXPECT_EQ(lastRange(), "");
}

TEST_F(StreamCacheServiceTest, ErrorStatusesAndAStallAreCountedUntilTheCacheFails)
{
    fault("status:503,times:4");
    auto cache = open();
    // Each start makes one request and adds one failure, so four refusals stop just short of the
    // limit of five.
    for (int i = 1; i <= 4; ++i) {
        cache->startWorkWithPosition(0, false);
        ASSERT_TRUE(ended(*cache)) << i;
        EXPECT_EQ(cache->errorCount(), i);
        EXPECT_EQ(cache->state(), Cache::Idle);
        EXPECT_FALSE(cache->isInitialized());
    }
    fault("stall:1048576,times:1");
    cache->startWorkWithPosition(0, false);
    ASSERT_TRUE(waitFor([&] { return cache->urlConn() && cache->urlConn()->bufferLength() == kMiB; }));
    // Moves the clock past the stall timeout, but only after the first 1 MiB is in the buffer, so
    // that the fifth failure still leaves a held segment.
    advance(30);
    ASSERT_TRUE(ended(*cache));
    EXPECT_EQ(cache->state(), Cache::Failed);
    EXPECT_EQ(cache->errorCount(), 5);
    EXPECT_EQ(layout(*cache), "0+1048576* 1048576+" + std::to_string(file.size() - kMiB));
    service->releaseStalls();

    cache->startWorkWithPosition(0, false);
    EXPECT_EQ(cache->state(), Cache::Failed);
    // The restart flag lifts the failure, and the full read then joins the 1 MiB kept from the
    // stalled reply with newly fetched bytes.
    cache->startWorkWithPosition(kMiB, true);
    EXPECT_EQ(readThrough(*cache), file);
    ASSERT_TRUE(ended(*cache));
    EXPECT_EQ(cache->errorCount(), 0);
}

} // namespace
