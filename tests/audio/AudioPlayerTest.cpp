/*
 * Plays short sound files through AudioPlayer into a NullSink that runs on the main run loop's
 * clock and keeps a recording, so that times, delegate calls and the sound itself can be checked.
 * The fixture resets the shared AudioSession around each test, makes the sink and moves the clock
 * in small steps. A test starts a player, spins the loop until the sink is playing and only then
 * advances the time, or the first steps would pass unheard. The last test drives the session
 * alone.
 */
#include "audio/AudioTest.h"

#include "audio/AudioPlayer.h"
#include "audio/AudioSession.h"
#include "audio/NullSink.h"
#include "audio/ToneAnalysis.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using audio::AudioPlayer;
using audio::AudioSession;

constexpr int kRate = 44100;

// Keeps the calls as text in the order they came, so that one comparison of vectors checks which
// calls were made, how often and in what order.
class Delegate : public audio::AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AudioPlayer&, bool successfully) override
    {
        calls.push_back(successfully ? "finished" : "finished badly");
        onMain = fnd::RunLoop::main().isCurrent();
    }
    void audioPlayerBeginInterruption(AudioPlayer&) override { calls.push_back("begin"); }
    void audioPlayerEndInterruption(AudioPlayer&, std::uint32_t flags) override
    {
        calls.push_back(flags == AudioPlayer::ShouldResume ? "end, resume" : "end");
    }
    std::vector<std::string> calls;
    bool onMain {false};
};

class AudioPlayerTest : public audiotest::AudioTest {
protected:
    void SetUp() override
    {
        audiotest::AudioTest::SetUp();
        AudioSession::shared().resetForTests();
        sink = audio::NullSink::create({{kRate, 2}, fnd::RunLoop::main().clock(), 1024, true, 0.001});
    }
    void TearDown() override
    {
        sink.reset();
        AudioSession::shared().resetForTests();
        audiotest::AudioTest::TearDown();
    }
    std::shared_ptr<AudioPlayer> player(const std::string& name, AudioPlayer::Error* error = nullptr)
    {
        // A file that cannot be read becomes empty data, so the case reaches initWithData instead
        // of throwing from an empty optional.
        return AudioPlayer::initWithData(fnd::files::read(fixture(name)).value_or(fnd::Data()), error, sink);
    }
    // Virtual time in steps the sink plays one by one, the main loop turning between them. A step waits (a
    // little, in real time) for the player to have its sound decoded, so that a busy machine does not
    // turn into silence in the recording.
    void playFor(double seconds)
    {
        auto& loop = fnd::RunLoop::main();
        constexpr double kStep = 0.01;
        // The small margin keeps the rounding of the summed steps from adding one more: 0.05
        // seconds is five steps.
        for (double t = 0; t < seconds - 1e-9; t += kStep) {
            const auto patience = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            // One step needs 441 frames (0.01 of 44100). A sink that is not playing is not waited
            // for, and after 100 ms the step goes ahead with what there is, as it must near the
            // end of a sound.
            while (sink->isPlaying() && sink->readyFrames() < kStep * kRate
                && std::chrono::steady_clock::now() < patience)
                std::this_thread::yield();
            loop.advance(kStep);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The sink has to work off this step before the clock moves again; the limit of 10
            // real seconds keeps a stuck sink from hanging the test.
            while (!sink->caughtUp() && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            loop.runOnce(0);
        }
    }
    bool playUntil(const std::function<bool()>& condition, double limit)
    {
        // The condition is looked at once per 0.05 virtual seconds, so the sound may run on by
        // that much after it comes true. The spin that follows gives a late condition a last
        // chance.
        for (double t = 0; t < limit && !condition(); t += 0.05)
            playFor(0.05);
        auto& loop = fnd::RunLoop::main();
        return loop.spinUntil(condition, 2);
    }

    std::shared_ptr<audio::NullSink> sink;
};

// A downloaded ring (AAC in MPEG-4, named .m4r) plays whole, and its end reaches the delegate on the main
// thread; the time it reports follows the sound.
TEST_F(AudioPlayerTest, PlaysARingToItsEnd)
{
    auto ring = player("tone.m4r");
    ASSERT_TRUE(ring);
    auto delegate = std::make_shared<Delegate>();
    ring->setDelegate(delegate);
    EXPECT_NEAR(ring->duration(), *audiotest::probeDuration(fixture("tone.m4r")), 0.05);
    ASSERT_TRUE(ring->prepareToPlay());
    ASSERT_TRUE(ring->play());
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return sink->isPlaying(); }, 10));
    playFor(1.0);
    EXPECT_NEAR(ring->currentTime(), 1.0, 0.05);
    EXPECT_TRUE(ring->isPlaying());
    ASSERT_TRUE(playUntil([&] { return !delegate->calls.empty(); }, 5));
    EXPECT_EQ(delegate->calls, std::vector<std::string> {"finished"});
    EXPECT_TRUE(delegate->onMain);
    EXPECT_FALSE(ring->isPlaying());
    // Three seconds of the 440 Hz tone were heard.
    const auto heard = tones::channel(sink->recording(), 2);
    EXPECT_NEAR(tones::frequency(heard, kRate / 2, kRate, kRate), 440, 10);
    EXPECT_NEAR(static_cast<double>(heard.size()) / kRate, 3.0, 0.15);
}

// Only the bytes go to the player, not the file's name, so the format has to be recognised from
// the content.
TEST_F(AudioPlayerTest, FindsTheFormatInTheBytes)
{
    for (const char* name : {"tagged.mp3", "tone.wav", "tone.caf", "tone.aiff", "tone.aac"}) {
        SCOPED_TRACE(name);
        auto sound = player(name);
        ASSERT_TRUE(sound);
        EXPECT_NEAR(sound->duration(), 3.0, 0.1);
    }
}

TEST_F(AudioPlayerTest, RefusesBytesItCannotDecodeWithTheReason)
{
    AudioPlayer::Error error;
    EXPECT_FALSE(player("notes.txt", &error));
    EXPECT_EQ(error.code, audio::status::UnsupportedFileType);
    EXPECT_FALSE(error.description.empty());
    // A ring whose audio was overwritten: whatever the container still says, nothing decodes.
    for (const char* name : {"tone.m4r", "tagged.mp3"}) {
        SCOPED_TRACE(name);
        auto bytes = fnd::files::read(fixture(name)).value_or(fnd::Data());
        const auto packets = audiotest::probePackets(fixture(name));
        ASSERT_FALSE(packets.empty());
        // Everything from the first packet to the end is overwritten, and only what stands before
        // it stays. The pattern depends on the index alone, so it is the same in each run.
        for (auto i = static_cast<std::size_t>(packets.front().position); i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 >> 3);
        error = {};
        EXPECT_FALSE(AudioPlayer::initWithData(bytes, &error, sink));
        EXPECT_NE(error.code, audio::noErr);
        EXPECT_FALSE(error.description.empty());
    }
}

TEST_F(AudioPlayerTest, LoopsAndPauses)
{
    auto ring = player("tone.wav");
    auto delegate = std::make_shared<Delegate>();
    ring->setDelegate(delegate);
    // The count is of repeats after the first pass, so 1 means two passes, six seconds.
    ring->setNumberOfLoops(1);
    ring->play();
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return sink->isPlaying(); }, 10));
    playFor(0.5);
    ring->pause();
    const auto heard = sink->recording().size();
    // The clock runs on for a second while the player is paused: neither the recording nor the
    // reported time may move.
    playFor(1.0);
    EXPECT_EQ(sink->recording().size(), heard);
    EXPECT_NEAR(ring->currentTime(), 0.5, 0.05);
    ring->play();
    ASSERT_TRUE(playUntil([&] { return !delegate->calls.empty(); }, 10));
    // Twice through three seconds.
    EXPECT_NEAR(static_cast<double>(sink->recording().size()) / 2 / kRate, 6.0, 0.2);
}

// An interruption pauses the sound; its end leaves the choice to the delegate.
TEST_F(AudioPlayerTest, AnInterruptionPausesAndTellsTheDelegate)
{
    auto ring = player("tone.m4r");
    auto delegate = std::make_shared<Delegate>();
    ring->setDelegate(delegate);
    ring->play();
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return sink->isPlaying(); }, 10));
    playFor(0.3);
    AudioSession::shared().beginInterruption();
    EXPECT_TRUE(ring->isPlaying()); // delivered on a later turn of the main loop
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(ring->isPlaying());
    AudioSession::shared().endInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string> {"begin", "end, resume"}));
    // The flag only suggests going on: this delegate does not call play, so the sound stays
    // paused.
    EXPECT_FALSE(ring->isPlaying());
}

// Runs without the fixture, so it resets the shared session itself, before and after. The
// callbacks refer to vectors on this test's stack and must not be called once it has returned.
TEST(AudioSessionTest, InitialisesOnceAndDeliversOnTheMainLoop)
{
    auto& session = AudioSession::shared();
    session.resetForTests();
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    EXPECT_EQ(session.initialize(nullptr, [&](std::uint32_t s) { first.push_back(s); }), audio::noErr);
    EXPECT_EQ(session.initialize(nullptr, [&](std::uint32_t s) { second.push_back(s); }),
        audio::status::AlreadyInitialized);
    EXPECT_EQ(session.setProperty(audio::property::AudioCategory, audio::sessionCategory::MediaPlayback),
        audio::noErr);
    EXPECT_EQ(session.category(), audio::sessionCategory::MediaPlayback);
    session.setActive(true);
    session.beginInterruption();
    // The state changes at once, while the listener hears of it only when the main loop turns.
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(first.empty());
    fnd::RunLoop::main().runUntilIdle();
    session.endInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(
        first, (std::vector<std::uint32_t> {AudioSession::BeginInterruption, AudioSession::EndInterruption}));
    EXPECT_TRUE(second.empty());
    session.resetForTests();
}

} // namespace
