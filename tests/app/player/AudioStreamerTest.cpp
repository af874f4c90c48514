#include "app/player/SoundTesting.h"

#include "audio/ToneAnalysis.h"

#include "player/AudioStreamer.h"

#include <gtest/gtest.h>

namespace {

using soundtest::kRate;
using soundtest::StateRecorder;

class AudioStreamerTest : public soundtest::SoundFixture { };

TEST_F(AudioStreamerTest, PlaysTheStaircaseToTheEnd)
{
    auto streamer = AudioStreamer::initWithURL(staircaseURL());
    StateRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(spin([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil([&] { return streamer->isIdle(); }, 15));
    spin([] { return false; }, 0.05);
    EXPECT_EQ(streamer->errorCode(), 0);
    const auto mono = heard();
    std::printf(
        "heard %.3f s, silent %llu\n", mono.size() / double(kRate), (unsigned long long)sink->silentFrames());
    for (int k = 1; k < 10; ++k) {
        auto at = tones::rise(mono, kRate, 400 + 100 * k - 50, k - 0.3);
        std::printf("boundary %d at %.4f\n", k, at.value_or(-1));
    }
    auto changes = recorder.changes();
    for (int s : changes)
        std::printf("%d ", s);
    std::printf("\n");
}

} // namespace
