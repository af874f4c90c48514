#include "app/player/SoundTesting.h"

#include "audio/ToneAnalysis.h"

#include "player/AudioStreamer.h"

#include "audio/AudioSession.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "kit/ZelURLConnPool.h"
#include "ui/FontMetrics.h"

#include <chrono>
#include <thread>

namespace soundtest {

namespace {
constexpr double kStep = 0.02;
// The real time a step waits for the queue to hold its sound before it goes on anyway.
constexpr double kPatience = 0.1;
} // namespace

void SoundFixture::SetUp()
{
    nettest::ServiceFixture::SetUp();
    // The notices measure their text: with a fixed rule, not the system's fonts.
    ui::FontMetrics::setCurrent(std::make_shared<ui::FixedFontMetrics>());
    sink = audio::NullSink::create({{kRate, kChannels}, fnd::RunLoop::main().clock(), 1024, true, 0.001});
    audio::OutputSink::setShared(sink);
}

void SoundFixture::TearDown()
{
    ZelURLConnPool::sharedPool()->reset();
    sink.reset();
    nettest::ServiceFixture::TearDown();
}

bool SoundFixture::spin(const std::function<bool()>& condition, double seconds)
{
    return fnd::RunLoop::main().spinUntil(condition, seconds);
}

bool SoundFixture::playUntil(const std::function<bool()>& condition, double limit)
{
    auto& loop = fnd::RunLoop::main();
    const double end = loop.now() + limit;
    const auto stepFrames = static_cast<std::size_t>(kStep * kRate) + 1;
    while (!condition()) {
        if (loop.now() >= end)
            return false;
        // The sink and the queue work on threads of their own: poll them (and the main loop) in real time. A
        // sink with nothing attached is given a moment only (something may be about to start).
        const auto giveUp = std::chrono::steady_clock::now()
            + std::chrono::duration<double>(sink->isPlaying() ? kPatience : kPatience / 20);
        while (!condition() && !(sink->caughtUp() && sink->isPlaying() && sink->readyFrames() >= stepFrames)
            && std::chrono::steady_clock::now() < giveUp) {
            loop.runOnce(0);
            std::this_thread::yield();
        }
        if (condition())
            return true;
        loop.advance(kStep);
    }
    return true;
}

void SoundFixture::playFor(double seconds)
{
    const double until = fnd::RunLoop::main().now() + seconds - 1e-9;
    playUntil([&] { return fnd::RunLoop::main().now() >= until; }, seconds + 1);
}

std::string SoundFixture::staircaseURL(bool variableRate) const
{
    return service->baseAddress() + (variableRate ? "/media/staircase-vbr.mp3" : "/media/staircase.mp3");
}

std::string SoundFixture::staircasePath(bool variableRate) const
{
    return service->staircaseFilePath(variableRate).value_or("");
}

std::vector<float> SoundFixture::heard() const
{
    return tones::channel(sink->recording(), kChannels);
}

StateRecorder::StateRecorder(const std::shared_ptr<AudioStreamer>& streamer)
    : m_streamer(streamer)
{
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, AudioStreamer::ASStatusChangedNotification, streamer.get(), [this](const fnd::Notification&) {
            if (auto s = m_streamer.lock())
                states.push_back(s->state());
        });
}

StateRecorder::~StateRecorder()
{
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::vector<int> StateRecorder::changes() const
{
    std::vector<int> out;
    for (int s : states) {
        if (out.empty() || out.back() != s)
            out.push_back(s);
    }
    return out;
}

} // namespace soundtest
