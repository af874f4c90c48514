#include "audio/AudioTest.h"

#include "audio/NullSink.h"
#include "audio/SdlSink.h"
#include "audio/WavFileSink.h"

#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr audio::PcmFormat kFormat {44100, 2};

// A source that gives a constant level for as many frames as it holds.
class Level : public audio::RenderSource {
public:
    Level(float level, std::size_t frames)
        : m_level(level)
        , m_left(frames)
    {
    }
    std::size_t render(float* out, std::size_t frames) override
    {
        const std::size_t n = std::min(frames, m_left.load());
        for (std::size_t i = 0; i < n * 2; ++i)
            out[i] += m_level;
        m_left -= n;
        m_rendered += n;
        return n;
    }
    std::size_t readyFrames() const override { return m_left; }
    std::atomic<std::size_t> m_rendered {0};

private:
    float m_level;
    std::atomic<std::size_t> m_left;
};

bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    return condition();
}

class SinkTest : public audiotest::AudioTest {
protected:
    void advance(audio::NullSink& sink, double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            fnd::RunLoop::main().advance(0.01);
            ASSERT_TRUE(waitFor([&] { return sink.caughtUp(); }));
        }
    }
};

// The null sink plays what time makes due, mixes what is attached, and keeps silence where nothing sounds.
TEST_F(SinkTest, TheNullSinkPlaysByTheClockAndMixes)
{
    auto sink = audio::NullSink::create({kFormat, fnd::RunLoop::main().clock(), 1024, true, 0.001});
    auto a = std::make_shared<Level>(0.25f, 44100);
    auto b = std::make_shared<Level>(0.5f, 4410);
    sink->attach(a);
    sink->attach(b);
    ASSERT_TRUE(waitFor([&] { return sink->caughtUp(); }));
    advance(*sink, 0.5);
    // Half a second, one period ahead as a device's buffer.
    EXPECT_NEAR(static_cast<double>(sink->playedFrames()), 0.5 * 44100 + 1024, 2);
    // While both sound they are mixed; once the short one is done the long one sounds alone.
    const auto recording = sink->recording();
    EXPECT_NE(std::find(recording.begin(), recording.end(), 0.75f), recording.end());
    EXPECT_EQ(recording.back(), 0.25f);
    EXPECT_EQ(b->readyFrames(), 0u);
    EXPECT_EQ(sink->maxSimultaneousSources(), 2);
    sink->detach(a.get());
    sink->detach(b.get());
    const auto played = sink->playedFrames();
    advance(*sink, 0.2);
    EXPECT_EQ(sink->playedFrames(), played);
}

TEST_F(SinkTest, TheWaveSinkWritesWhatItPlays)
{
    const std::string path = root().path() + "/out.wav";
    std::string error;
    auto sink = audio::WavFileSink::create(path, kFormat, &error, fnd::RunLoop::main().clock());
    ASSERT_TRUE(sink) << error;
    auto level = std::make_shared<Level>(0.5f, 100000);
    sink->attach(level);
    ASSERT_TRUE(waitFor([&] { return sink->caughtUp(); }));
    advance(*sink, 1.0);
    sink->detach(level.get());
    sink.reset();
    EXPECT_NEAR(*audiotest::probeDuration(path), 1.0 + 1024.0 / 44100, 0.01);
    EXPECT_EQ(audiotest::probeStream(path, "channels"), "2");
}

// With SDL's dummy driver (no sound card needed) the device pulls from what is attached, on its own thread.
TEST_F(SinkTest, TheSdlDevicePullsFromItsSources)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto sink = audio::SdlSink::open(kFormat, &error);
    if (!sink)
        GTEST_SKIP() << "no SDL audio here: " << error;
    auto level = std::make_shared<Level>(0.1f, 1u << 30);
    sink->attach(level);
    EXPECT_TRUE(waitFor([&] { return level->m_rendered > 4096; }));
    sink->detach(level.get());
    const std::size_t rendered = level->m_rendered;
    sink.reset();
    EXPECT_EQ(level->m_rendered, rendered);
}

} // namespace
