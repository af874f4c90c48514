#include "audio/AudioTest.h"

#include "audio/Decoder.h"
#include "audio/FileStream.h"
#include "audio/NullSink.h"
#include "audio/OutputQueue.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using audio::OutputQueue;
using audio::QueueBuffer;

constexpr int kRate = 44100;
constexpr audio::PcmFormat kOutput {kRate, 2};

// A queue over the packets of plain.mp3 on a null sink that plays on the virtual clock.
class OutputQueueTest : public audiotest::AudioTest {
protected:
    void SetUp() override
    {
        audiotest::AudioTest::SetUp();
        sink = audio::NullSink::create({kOutput, fnd::RunLoop::main().clock(), 1024, true, 0.001});
        const auto file = fnd::files::read(fixture("plain.mp3")).value_or(fnd::Data());
        std::unique_ptr<audio::FileStream> parser;
        audio::FileStream::open(
            [&](audio::FileStream& s, audio::PropertyID id, std::uint32_t&) {
                if (id == audio::property::DataFormat)
                    s.dataFormat(format);
            },
            [&](std::uint32_t, std::uint32_t n, const std::uint8_t* data, const audio::PacketDescription* d) {
                for (std::uint32_t i = 0; i < n; ++i)
                    packets.emplace_back(
                        data + d[i].startOffset, data + d[i].startOffset + d[i].dataByteSize);
            },
            0, parser);
        ASSERT_EQ(parser->parseBytes(static_cast<std::uint32_t>(file.size()), file.data(), 0), audio::noErr);
        ASSERT_GT(packets.size(), 100u);
        ASSERT_EQ(OutputQueue::newOutput(
                      format, [this](OutputQueue&, QueueBuffer* b) { played(b); }, queue, sink),
            audio::noErr);
        queue->addPropertyListener(audio::property::IsRunning, [this](OutputQueue& q, audio::PropertyID) {
            std::lock_guard guard(lock);
            running.push_back(q.isRunning());
        });
    }
    void TearDown() override
    {
        queue.reset();
        sink.reset();
        audiotest::AudioTest::TearDown();
    }

    // Ten packets per buffer, from packet `from` on.
    QueueBuffer* enqueue(std::size_t from, std::size_t count = 10)
    {
        QueueBuffer* buffer = nullptr;
        EXPECT_EQ(queue->allocateBuffer(16384, &buffer), audio::noErr);
        std::vector<audio::PacketDescription> d;
        std::uint32_t used = 0;
        for (std::size_t i = from; i < from + count && i < packets.size(); ++i) {
            std::memcpy(buffer->audioData + used, packets[i].data(), packets[i].size());
            d.push_back({used, 0, static_cast<std::uint32_t>(packets[i].size())});
            used += static_cast<std::uint32_t>(packets[i].size());
        }
        buffer->audioDataByteSize = used;
        EXPECT_EQ(queue->enqueueBuffer(buffer, static_cast<std::uint32_t>(d.size()), d.data()), audio::noErr);
        return buffer;
    }
    void played(QueueBuffer* buffer)
    {
        std::lock_guard guard(lock);
        done.push_back(buffer);
        doneOnMain.push_back(fnd::RunLoop::main().isCurrent());
        doneAtFrame.push_back(sink->playedFrames());
    }
    std::size_t doneCount()
    {
        std::lock_guard guard(lock);
        return done.size();
    }
    std::vector<bool> runningReports()
    {
        std::lock_guard guard(lock);
        return running;
    }
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return condition();
    }
    // Moves the virtual clock in steps the sink plays one by one.
    void playFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            fnd::RunLoop::main().advance(0.01);
            waitFor([&] { return sink->caughtUp(); });
        }
    }
    double sampleTime()
    {
        audio::AudioTimeStamp time;
        return queue->getCurrentTime(time) == audio::noErr ? time.sampleTime : -1;
    }

    std::shared_ptr<audio::NullSink> sink;
    audio::StreamBasicDescription format;
    std::vector<fnd::Data> packets;
    std::unique_ptr<OutputQueue> queue;
    std::mutex lock;
    std::vector<QueueBuffer*> done;
    std::vector<bool> doneOnMain;
    std::vector<std::uint64_t> doneAtFrame;
    std::vector<bool> running;
};

// What reaches the sink is exactly what the decoder makes of the packets, and each buffer comes back
// (on the queue's thread, in order) only once the sink has played its last frame.
TEST_F(OutputQueueTest, PlaysEveryDecodedFrameAndHandsBuffersBackWhenPlayed)
{
    std::vector<QueueBuffer*> buffers;
    for (std::size_t i = 0; i < 40; i += 10)
        buffers.push_back(enqueue(i));
    auto decoder = audio::Decoder::create(format, {}, kOutput);
    std::vector<float> expected;
    for (std::size_t i = 0; i < 40; ++i)
        decoder->decode(packets[i].data(), packets[i].size(), expected);
    const std::size_t frames = expected.size() / 2;

    ASSERT_EQ(queue->start(), audio::noErr);
    ASSERT_TRUE(waitFor([&] { return runningReports() == std::vector<bool> {true}; }));
    // Decoding is real time, playing virtual: everything is decoded before the clock moves.
    ASSERT_TRUE(waitFor([&] { return sink->readyFrames() + sink->playedFrames() >= frames; }));
    EXPECT_EQ(doneCount(), 0u);
    playFor(static_cast<double>(frames) / kRate + 0.1);
    ASSERT_TRUE(waitFor([&] { return doneCount() == 4; }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(done, buffers);
        EXPECT_EQ(doneOnMain, std::vector<bool>(4, false));
        // Each back after its own frames were played (ten packets of 1152 frames each).
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_GE(doneAtFrame[i], (i + 1) * 10 * 1152 - 1152);
    }
    const auto recording = sink->recording();
    ASSERT_GE(recording.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recording.begin()));
    // Starved, the time line runs on: the queue is running.
    EXPECT_NEAR(sampleTime(), static_cast<double>(sink->playedFrames()), 1.0);
    EXPECT_GT(sampleTime(), static_cast<double>(frames));
}

TEST_F(OutputQueueTest, TheTimeLineCountsRunningTimeOnly)
{
    audio::AudioTimeStamp time;
    EXPECT_EQ(queue->getCurrentTime(time), audio::status::QueueStopped);
    for (std::size_t i = 0; i < 100; i += 10)
        enqueue(i);
    queue->start();
    ASSERT_TRUE(waitFor([&] { return sink->isPlaying(); }));
    playFor(0.5);
    const double beforePause = sampleTime();
    EXPECT_NEAR(beforePause, 0.5 * kRate, 1024 + 441);
    queue->pause();
    const auto heard = sink->recording().size();
    playFor(0.5);
    EXPECT_EQ(sampleTime(), beforePause);
    EXPECT_EQ(sink->recording().size(), heard);
    queue->start();
    playFor(0.5);
    EXPECT_NEAR(sampleTime(), 1.0 * kRate, 2 * (1024 + 441));
    // Pausing and resuming is not a start after a stop: no report.
    EXPECT_EQ(runningReports(), std::vector<bool> {true});
}

// Paused and asked to stop after what it holds: every buffer comes back unplayed at once, the queue
// reports it stopped, and the next start counts from 0.
TEST_F(OutputQueueTest, AStopWhilePausedHandsEveryBufferBackAtOnce)
{
    for (std::size_t i = 0; i < 100; i += 10)
        enqueue(i);
    queue->start();
    ASSERT_TRUE(waitFor([&] { return sink->isPlaying(); }));
    playFor(0.3);
    queue->pause();
    queue->stop(false);
    ASSERT_TRUE(waitFor([&] { return doneCount() == 10 && runningReports().size() == 2; }));
    // Two changes were reported (a listener reads the value when it hears of a change: the start's report
    // may already read the stop).
    EXPECT_FALSE(runningReports().back());
    EXPECT_FALSE(queue->isRunning());
    audio::AudioTimeStamp time;
    EXPECT_EQ(queue->getCurrentTime(time), audio::status::QueueStopped);
    enqueue(0);
    queue->start();
    ASSERT_TRUE(waitFor([&] { return runningReports().size() == 3; }));
    EXPECT_LT(sampleTime(), 1024 + 441);
}

// Running and asked to stop after what it holds: it plays out, then reports stopped.
TEST_F(OutputQueueTest, AStopWhileRunningPlaysOutFirst)
{
    enqueue(0);
    enqueue(10);
    queue->start();
    ASSERT_TRUE(waitFor([&] { return sink->readyFrames() + sink->playedFrames() >= 20 * 1152 - 1152; }));
    playFor(0.1);
    queue->flush();
    queue->stop(false);
    EXPECT_TRUE(queue->isRunning());
    playFor(0.2);
    EXPECT_TRUE(queue->isRunning());
    playFor(0.5);
    ASSERT_TRUE(waitFor([&] { return runningReports().size() == 2; }));
    EXPECT_EQ(doneCount(), 2u);
    EXPECT_FALSE(queue->isRunning());
}

TEST_F(OutputQueueTest, RefusesBuffersThatAreNotItsOwnOrAlreadyQueued)
{
    QueueBuffer* buffer = enqueue(0);
    audio::PacketDescription d {0, 0, 10};
    EXPECT_EQ(queue->enqueueBuffer(buffer, 1, &d), audio::status::InvalidBuffer);
    std::uint8_t bytes[16] = {};
    QueueBuffer foreign(sizeof bytes, bytes);
    EXPECT_EQ(queue->enqueueBuffer(&foreign, 0, nullptr), audio::status::InvalidBuffer);
    std::unique_ptr<OutputQueue> none;
    audio::StreamBasicDescription unknown;
    unknown.sampleRate = 44100;
    unknown.formatID = audio::fourCC("zzzz");
    EXPECT_EQ(OutputQueue::newOutput(
                  unknown, [](OutputQueue&, QueueBuffer*) {}, none, sink),
        audio::status::UnsupportedDataFormat);
}

} // namespace
