/*
 * Checks how the cache serves a local asset by comparing it with the asset reader used directly. A
 * cache is opened on a file address, started at a byte position and drained by readAll, and the
 * result must equal what readerBytes collects from the matching start time. Positions count bytes
 * while the reader counts seconds, so the two are tied through the asset's duration. The last test
 * covers addresses that give no cache and a file removed before the start.
 */
#include "player/AudioStreamerCacheFile.h"

#include "app/player/StreamTesting.h"

#include "audio/Asset.h"
#include "audio/AssetReader.h"
#include "foundation/Files.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Cache = AudioStreamerCacheFile;

// What the asset reader itself hands out from a start time: every sample buffer's bytes, joined.
fnd::Data readerBytes(const std::string& url, double start)
{
    auto asset = audio::Asset::create(url);
    auto reader = audio::AssetReader::create(asset);
    auto output
        = audio::AssetReaderTrackOutput::create(asset->tracksWithMediaType(audio::MediaType::Audio).front());
    reader->addOutput(output);
    // The infinite length reads to the end of the track, where a null buffer ends the loop below.
    reader->setTimeRange({start, std::numeric_limits<double>::infinity()});
    reader->startReading();
    fnd::Data bytes;
    while (auto buffer = output->copyNextSampleBuffer())
        bytes.insert(bytes.end(), buffer->data.begin(), buffer->data.end());
    return bytes;
}

// Reads as the streamer does for an asset: a quarter second of bytes per read until nothing is left.
fnd::Data readAll(Cache& cache, std::int64_t position)
{
    fnd::Data got;
    // The cap ends the loop if reads come back empty, since the position then stands still.
    for (int reads = 0; reads < 100000 && cache.remainDataSize(position) > 0; ++reads) {
        // The size must stay above zero: a rate below 4 would divide down to 0. At 16000 bytes a
        // second a read asks for 4000.
        const auto bytes = cache.dataWithPosition(position, std::max(cache.byteRateOfAssert() / 4, 1));
        got.insert(got.end(), bytes.begin(), bytes.end());
        position += static_cast<std::int64_t>(bytes.size());
    }
    return got;
}

class StreamCacheAssetTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        const std::string path = streamtest::shortMP3();
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make the test file";
        url = "file://" + path;
    }
    support::Watchdog watchdog {120};
    std::string url;
};

TEST_F(StreamCacheAssetTest, AnAssetIsFinishedAtItsFirstBufferAndReadInOrder)
{
    auto cache = Cache::cacheFileWithURL(url);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->urlType(), Cache::Asset);
    EXPECT_FALSE(cache->isInitialized());
    cache->startWorkWithPosition(0, false);
    EXPECT_EQ(cache->state(), Cache::Working);
    EXPECT_TRUE(cache->isFinished());

    auto asset = audio::Asset::create(url);
    EXPECT_NEAR(cache->byteRateOfAssert(), 16000, 800); // 128 kb/s
    // The size is worked out from rate and duration and cut to whole bytes: 16000 bytes a second
    // over 2.5 s would give 40000.
    EXPECT_EQ(cache->fileSize(), static_cast<std::int64_t>(cache->byteRateOfAssert() * asset->duration()));
    EXPECT_EQ(cache->currentSize(), cache->fileSize());
    EXPECT_EQ(cache->pathExtension(), "");

    const fnd::Data expected = readerBytes(url, 0);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readAll(*cache, 0), expected);
    // The bytes have been handed out once, so even position 0 has nothing left without a restart.
    EXPECT_EQ(cache->remainDataSize(0), 0);
}

TEST_F(StreamCacheAssetTest, ARestartAtAPositionReadsFromItsShareOfTheDuration)
{
    auto cache = Cache::cacheFileWithURL(url);
    cache->startWorkWithPosition(0, false);
    const std::int64_t half = cache->fileSize() / 2;
    cache->startWorkWithPosition(half, false);
    // Taken from half and not as duration / 2, because integer halving drops a byte of an odd
    // size: 100001 gives 50000.
    const double start = audio::Asset::create(url)->duration() * static_cast<double>(half)
        / static_cast<double>(cache->fileSize());
    EXPECT_EQ(readAll(*cache, half), readerBytes(url, start));
}

TEST_F(StreamCacheAssetTest, OnlyPlayableReadableAssetsGetACache)
{
    const std::string text = root().path() + "/notes.mp3";
    ASSERT_TRUE(fnd::files::write(text, std::string_view("not audio at all")));
    for (const auto& address : {"file://" + root().path() + "/missing.mp3", "file://" + text,
             std::string("ipod-library://item/item.mp3?id=424242"), std::string()})
        EXPECT_EQ(Cache::cacheFileWithURL(address), nullptr) << address;

    // An asset that goes away before it is read counts a failure.
    const std::string copy = root().path() + "/copy.mp3";
    ASSERT_TRUE(fnd::files::copy(url.substr(7), copy));
    auto cache = Cache::cacheFileWithURL("file://" + copy);
    ASSERT_NE(cache, nullptr);
    // Removed after the cache was made, so the failure falls in the start, which must end in Idle.
    fnd::files::remove(copy);
    cache->startWorkWithPosition(0, false);
    EXPECT_EQ(cache->state(), Cache::Idle);
    EXPECT_EQ(cache->errorCount(), 1);
}

} // namespace
