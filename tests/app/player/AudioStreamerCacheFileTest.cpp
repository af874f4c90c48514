/*
 * Fills a streaming cache by hand, without a download, and compares its segments, reads and
 * archive with a known 5000-byte file. A cache is made for an address, then given its size, which
 * lays out the unfinished range that later writes split. Its state goes through an archive either
 * in memory, with encodeWithCoder and initWithCoder, or on disk, with save and cacheFileWithURL,
 * which finds the folder by a name derived from the address. Refused archives give null in memory
 * but an empty cache from disk. The last test takes a single segment on its own.
 */
#include "player/AudioStreamerCacheFile.h"
#include "player/AudioStreamerCacheFileSegment.h"

#include "kit/ZelKit.h"

#include "app/player/StreamTesting.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using streamtest::expectFinishedBytesMatch;
using streamtest::layout;

using Cache = AudioStreamerCacheFile;

// The segments of each expected layout add up to this size, as in 0+2000, 2000+1000 and 3000+2000.
constexpr std::int64_t kSize = 5000;

// The range has to lie inside the file, as nothing is clamped here; callers cut the length or skip
// the call first.
fnd::Data slice(const fnd::Data& file, std::int64_t at, std::int64_t length)
{
    return fnd::Data(file.begin() + at, file.begin() + at + length);
}

class AudioStreamerCacheFileTest : public support::DeviceTest {
protected:
    // Setting the size turns the cache into one unfinished segment, 0+5000, the starting point of
    // the write and read tests.
    std::shared_ptr<Cache> sized()
    {
        auto cache = Cache::initWithURL("http://127.0.0.1:1/media/7.mp3?a=1&hash=X");
        cache->setFileSize(kSize);
        return cache;
    }
    // The seed is fixed, so the bytes are the same in every run, and bytes stored at the wrong
    // offset show up in a comparison.
    const fnd::Data file = streamtest::pseudoRandomBytes(kSize, 7);
};

TEST_F(AudioStreamerCacheFileTest, WritesArePlacedBySplittingSegments)
{
    // The value placed is what writeData returns: how much of the write lies inside the file,
    // including bytes that a finished segment already holds.
    struct Write {
        std::int64_t position;
        std::int64_t length;
        std::int64_t placed;
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        const char* layout;
        std::int64_t currentSize;
    };
    // A layout lists the segments as offset+length, with a star on finished ones. In the write
    // across a finished part, 500 to 3500 returns 3000, but 500 to 1000 is already there, so only
    // 2500 bytes are new and the current size becomes 1000 + 2500 = 3500.
    const std::vector<Case> cases = {
        {"whole file", {{0, 5000, 5000}}, "0+5000*", 5000},
        {"first part", {{0, 1000, 1000}}, "0+1000* 1000+4000", 1000},
        {"middle", {{2000, 1000, 1000}}, "0+2000 2000+1000* 3000+2000", 1000},
        {"tail cut at the end", {{4500, 1000, 500}}, "0+4500 4500+500*", 500},
        {"whole file over a finished part keeps it", {{0, 1000, 1000}, {0, 5000, 5000}}, "0+1000* 1000+4000*",
            5000},
        {"a write across a finished part", {{0, 1000, 1000}, {500, 3000, 3000}},
            "0+1000* 1000+2500* 3500+1500", 3500},
        {"ranges in any order", {{3000, 2000, 2000}, {0, 1000, 1000}, {1000, 2000, 2000}},
            "0+1000* 1000+2000* 3000+2000*", 5000},
        {"past the end", {{5000, 10, 0}}, "0+5000", 0},
        {"nothing", {{100, 0, 0}}, "0+5000", 0},
        {"before the start", {{-1, 10, 0}}, "0+5000", 0},
    };
    for (const auto& c : cases) {
        auto cache = sized();
        for (const auto& write : c.writes) {
            // Only the part inside the file has real bytes. For 1000 bytes at 4500 that is
            // min(1000, 5000 - 4500) = 500; a position outside the file gets zeros alone, since a
            // slice there would be invalid.
            const auto bytes = write.position >= 0 && write.position < kSize
                ? slice(file, write.position, std::min(write.length, kSize - write.position))
                : fnd::Data(static_cast<std::size_t>(write.length), 0);
            fnd::Data sent = bytes;
            // Zeros fill the write up to its full length, so the cache itself has to cut the tail:
            // it is handed 1000 bytes at 4500 and may keep 500.
            sent.resize(static_cast<std::size_t>(write.length), 0);
            EXPECT_EQ(cache->writeData(sent, write.position), write.placed) << c.name;
        }
        EXPECT_EQ(layout(*cache), c.layout) << c.name;
        EXPECT_EQ(cache->currentSize(), c.currentSize) << c.name;
        EXPECT_EQ(cache->isFinished(), c.currentSize == kSize) << c.name;
        // The layout says nothing about content, so the bytes of the finished segments are
        // compared with the file as well.
        expectFinishedBytesMatch(*cache, file);
    }
}

TEST_F(AudioStreamerCacheFileTest, ReadsRunAcrossFinishedSegmentsOnly)
{
    auto cache = sized();
    cache->writeData(slice(file, 0, 1000), 0);
    cache->writeData(slice(file, 1000, 2000), 1000); // 1000..3000 finished, 3000.. unfinished

    struct Case {
        std::int64_t position;
        std::int64_t length;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case> {
             {900, 4096, 2100}, // 100 before the end of a finished segment, then a finished one, then none
             {900, 200, 200}, {2900, 4096, 100}, {0, 3000, 3000}, {3000, 10, 0}, {4999, 10, 0}, {5000, 10, 0},
             {-5, 10, 0}}) {
        // A read stops at the first byte that is not finished. From 2900 with 4096 wanted it gets
        // the 100 bytes up to 3000; from 3000, from the file's end and from a negative position it
        // gets none.
        const auto bytes = cache->dataWithPosition(c.position, c.length);
        ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), c.expected) << c.position << " " << c.length;
        // The guard keeps slice away from a negative position such as -5.
        if (c.expected > 0) {
            EXPECT_EQ(bytes, slice(file, c.position, c.expected)) << c.position;
        }
    }
    // At the end of a finished file a read gives what is left.
    cache->writeData(slice(file, 3000, 2000), 3000);
    EXPECT_EQ(cache->dataWithPosition(4900, 4096), slice(file, 4900, 100));
    EXPECT_EQ(cache->remainDataSize(4900), 100);
    // A cache whose size was not set yet has nothing remaining.
    EXPECT_EQ(Cache::initWithURL("http://x/y")->remainDataSize(0), 0);
}

TEST_F(AudioStreamerCacheFileTest, FiveFailuresInARowFailTheCache)
{
    auto cache = sized();
    // The first four failures are counted, but each puts the state back to Idle so that work may
    // start again. The fifth leaves it at Failed.
    for (int i = 1; i <= 4; ++i) {
        cache->setState(Cache::Failed);
        EXPECT_EQ(cache->state(), Cache::Idle) << i;
        EXPECT_EQ(cache->errorCount(), i);
    }
    cache->setState(Cache::Failed);
    EXPECT_EQ(cache->state(), Cache::Failed);
    // Failed, it starts nothing until a restart clears the count.
    cache->startWorkWithPosition(0, false);
    EXPECT_EQ(cache->state(), Cache::Failed);
    EXPECT_EQ(cache->urlConn(), nullptr);
    // The reset clears both the count and the Failed state, so a further four failures would be
    // tolerated again.
    cache->resetError();
    EXPECT_EQ(cache->state(), Cache::Idle);
    EXPECT_EQ(cache->errorCount(), 0);
}

TEST_F(AudioStreamerCacheFileTest, CacheNamesIgnoreTheHashAndNameTheFolder)
{
    EXPECT_EQ(Cache::generateCacheNameWithURL(""), "D41D8CD98F00B204E9800998ECF8427E");
    // An address made of the hash parameter alone gets the name of an empty address, so the
    // parameter goes together with its ampersand.
    EXPECT_EQ(Cache::generateCacheNameWithURL("&hash=77"), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Cache::generateCacheNameWithURL("abc&hash=1&hash=2"), "900150983CD24FB0D6963F7D28E17F72");
    const std::string a = "http://h/velquin/phone.htm?ringid=7&service=get_listen&hash=AAAA";
    const std::string b = "http://h/velquin/phone.htm?ringid=7&service=get_listen&hash=BBBB";
    const std::string c = "http://h/velquin/phone.htm?ringid=8&service=get_listen&hash=AAAA";
    // The first two addresses differ in the hash only and share a cache; the third has another
    // ringid and must not be served from it.
    EXPECT_EQ(Cache::generateCacheNameWithURL(a), Cache::generateCacheNameWithURL(b));
    EXPECT_NE(Cache::generateCacheNameWithURL(a), Cache::generateCacheNameWithURL(c));
    EXPECT_EQ(Cache::initWithURL(a)->cacheName(), Cache::generateCacheNameWithURL(b));
    EXPECT_EQ(Cache::getCachePathWithName("N"), ZelKit::cacheDirectory("ZelAudioStreamerCache") + "/N");
}

TEST_F(AudioStreamerCacheFileTest, ArchiveRoundTripsAndIsFoundByAddress)
{
    const std::string url = "http://127.0.0.1:1/media/7.mp3?a=1&hash=X";
    auto cache = Cache::initWithURL(url);
    cache->setFileSize(kSize);
    // A write in the middle gives the archive both kinds of segment, so the round trip has to keep
    // unfinished ranges too.
    cache->writeData(slice(file, 1000, 2000), 1000);
    cache->setLastModified(fnd::Date {784111777});
    cache->setPathExtension("mp3");
    ASSERT_TRUE(cache->save());
    const std::string archive
        = Cache::getCachePathWithName(cache->cacheName()) + "/" + cache->cacheName() + ".cache";
    ASSERT_TRUE(fnd::files::exists(archive));

    // The lookup uses another hash than the saved address. The archive is found all the same, and
    // the cache returned keeps the address it was saved with.
    auto found = Cache::cacheFileWithURL("http://127.0.0.1:1/media/7.mp3?a=1&hash=Y");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->url(), url);
    EXPECT_EQ(found->fileSize(), kSize);
    EXPECT_EQ(found->currentSize(), 2000);
    EXPECT_EQ(layout(*found), "0+1000 1000+2000* 3000+2000");
    EXPECT_EQ(found->lastModified(), fnd::Date {784111777});
    EXPECT_EQ(found->pathExtension(), "mp3");
    EXPECT_EQ(found->urlType(), Cache::Network);
    expectFinishedBytesMatch(*found, file);

    // An uninitialised cache writes nothing; removing the folder forgets it.
    EXPECT_FALSE(Cache::initWithURL("http://other/x")->save());
    Cache::removeCacheFile(cache->cacheName());
    EXPECT_FALSE(fnd::files::exists(archive));
    // A lookup that finds no archive gives a new cache of size 0, not null.
    EXPECT_EQ(Cache::cacheFileWithURL(url)->fileSize(), 0);
}

TEST_F(AudioStreamerCacheFileTest, DamagedArchivesAreIgnored)
{
    const std::string url = "http://127.0.0.1:1/media/7.mp3?a=1&hash=X";
    auto cache = Cache::initWithURL(url);
    cache->setFileSize(kSize);
    cache->writeData(slice(file, 0, 1000), 0);
    const fnd::Value good = cache->encodeWithCoder();
    // The untouched archive has to decode first; otherwise the refusals below would prove nothing
    // about the single change each case makes.
    ASSERT_NE(Cache::initWithCoder(good), nullptr);

    // Returns a reference into the coder itself, so a case edits the archive in place; it must not
    // outlive that coder.
    auto segmentsOf = [](fnd::Value& coder) -> fnd::Array& {
        return coder.mutableDictionary()["FileSegments"].mutableArray();
    };
    struct Case {
        const char* name;
        std::function<void(fnd::Value&)> spoil;
    };
    // The good archive holds 0+1000 finished and 1000+4000 open. Starting the second segment at
    // 1001 leaves byte 1000 uncovered, 999 covers byte 999 twice, and a file size of 5001 is one
    // more than the segments add up to.
    const std::vector<Case> cases = {
        {"a gap", [&](fnd::Value& v) { segmentsOf(v)[1].set("SegmentOffset", 1001); }},
        {"an overlap", [&](fnd::Value& v) { segmentsOf(v)[1].set("SegmentOffset", 999); }},
        {"short of the size", [](fnd::Value& v) { v.set("FileSize", kSize + 1); }},
        {"a buffer of another size", [&](fnd::Value& v) { segmentsOf(v)[0].set("SegmentLength", 999); }},
        {"a changed byte",
            [&](fnd::Value& v) {
                auto bytes = segmentsOf(v)[0]["SegmentBuffer"].data();
                // One bit changes while every length and offset still fits, so only a check of the
                // content can refuse this archive.
                bytes[10] ^= 1;
                segmentsOf(v)[0].set("SegmentBuffer", bytes);
            }},
        {"a missing segment", [&](fnd::Value& v) { segmentsOf(v).pop_back(); }},
        {"another name", [](fnd::Value& v) { v.set("FileCacheName", "0123456789ABCDEF0123456789ABCDEF"); }},
        {"not ours", [](fnd::Value& v) { v.remove("$archiver"); }},
        {"a size beyond the limit", [](fnd::Value& v) { v.set("FileSize", Cache::kMaxFileSize + 1); }},
    };
    const std::string folder = Cache::getCachePathWithName(cache->cacheName());
    const std::string archive = folder + "/" + cache->cacheName() + ".cache";
    // Nothing has been saved yet, so the folder has to be made before the spoiled archives can be
    // written into it.
    ASSERT_TRUE(fnd::files::createDirectories(folder));
    for (const auto& c : cases) {
        fnd::Value spoiled = good;
        c.spoil(spoiled);
        EXPECT_EQ(Cache::initWithCoder(spoiled), nullptr) << c.name;
        ASSERT_TRUE(fnd::plist::writeFile(archive, spoiled)) << c.name;
        // The same damage is met through the disk, where the caller gets an empty cache to fill
        // afresh instead of null.
        auto found = Cache::cacheFileWithURL(url);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->fileSize(), 0) << c.name;
    }
    // A file cut short while written.
    ASSERT_TRUE(cache->save());
    auto bytes = *fnd::files::read(archive);
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(fnd::files::write(archive, bytes));
    EXPECT_EQ(Cache::cacheFileWithURL(url)->fileSize(), 0);
}

// An archive may name a local source; one that names a FIFO must neither block its decoding nor the start
// of work (a FIFO opened for reading waits for a writer that never comes).
TEST_F(AudioStreamerCacheFileTest, AnArchiveNamingAFifoNeitherBlocksNorOpensIt)
{
    const std::string fifo = root().path() + "/ring.m4r";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string url = "file://" + fifo;
    fnd::Value coder = sized()->encodeWithCoder();
    coder.set("FileURLType", Cache::Asset);
    coder.set("FileURL", url);
    // The name has to match the new address, or the archive would be refused for its name before
    // the FIFO mattered.
    coder.set("FileCacheName", Cache::generateCacheNameWithURL(url));
    coder.set("FileSegments", fnd::Array {});

    auto cache = Cache::initWithCoder(coder);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->urlType(), Cache::Asset);
    // This call has to return by itself. The source is counted as one failure, below the limit of
    // five, and no bytes become readable.
    cache->startWorkWithPosition(0, false);
    EXPECT_EQ(cache->errorCount(), 1);
    EXPECT_TRUE(cache->dataWithPosition(0, 100).empty());
}

TEST_F(AudioStreamerCacheFileTest, SavedAsMediaOnlyWhenFinished)
{
    auto cache = sized();
    const std::string path = root().path() + "/whole.mp3";
    cache->writeData(slice(file, 0, 4000), 0);
    // With 4000 of 5000 bytes the export is refused and leaves no partial file behind; the last
    // 1000 bytes make the same call succeed.
    EXPECT_FALSE(cache->saveAsMediaWithURL("file://" + path));
    EXPECT_FALSE(fnd::files::exists(path));
    cache->writeData(slice(file, 4000, 1000), 4000);
    EXPECT_TRUE(cache->saveAsMediaWithURL("file://" + path));
    EXPECT_EQ(fnd::files::read(path), file);
}

TEST(AudioStreamerCacheFileSegmentTest, KeepsItsBytesAndDescribesItself)
{
    auto segment = AudioStreamerCacheFileSegment::segmentWithOffset(10, 4);
    EXPECT_FALSE(segment->isFinished());
    // Three bytes cannot fill a segment of four, so the write is refused instead of being kept in
    // part.
    EXPECT_FALSE(segment->writeData({1, 2, 3}, 0));
    // The second argument is where to start in the given data, not in the segment: from index 1,
    // four bytes are taken and the 9 at either end is left out.
    EXPECT_TRUE(segment->writeData({9, 1, 2, 3, 4, 9}, 1));
    EXPECT_EQ(*segment->buffer(), (fnd::Data {1, 2, 3, 4}));
    EXPECT_FALSE(segment->setBuffer(std::make_shared<const fnd::Data>(fnd::Data {1})));
    EXPECT_NE(segment->description().find(" offset:10; length:4; isFinished:1"), std::string::npos);
    auto copy = AudioStreamerCacheFileSegment::initWithCoder(segment->encodeWithCoder());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy->buffer(), *segment->buffer());
    // An unfinished segment has to survive the coder as well, and it must not come back as
    // finished.
    auto open
        = AudioStreamerCacheFileSegment::initWithCoder(AudioStreamerCacheFileSegment(0, 5).encodeWithCoder());
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isFinished());
}

} // namespace
