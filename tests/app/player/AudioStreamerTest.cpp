#include "app/player/SoundTesting.h"
#include "app/player/StreamTesting.h"

#include "audio/ToneAnalysis.h"

#include "player/AudioStreamer.h"

#include "audio/AudioSession.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include "MediaStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using soundtest::kChannels;
using soundtest::kRate;
using soundtest::StateRecorder;
using S = AudioStreamer;

// The tone of second k of the staircase.
double tone(int second)
{
    return catsvc::MediaStore::staircaseFrequency(second);
}

// The states a normal play shows, as listeners read them (each reads the state when it hears of a change, so
// a quick change may be read as the next one): 1, on through 2 to 4 (3 when the data ended early), 5, 0.
void expectNormalPlay(const std::vector<int>& changes)
{
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.front(), S::AS_STARTING_FILE_THREAD);
    EXPECT_EQ(changes[changes.size() - 2], S::AS_PLAYING);
    EXPECT_EQ(changes.back(), S::AS_INITIALIZED);
    EXPECT_TRUE(std::is_sorted(changes.begin(), changes.end() - 1));
}

// 4096 bytes of 128 kbit/s: what one queue buffer holds.
constexpr double kOneBuffer = 4096.0 * 8 / 128000;

class AudioStreamerTest : public soundtest::SoundFixture {
protected:
    std::shared_ptr<S> startStreamer(const std::string& url)
    {
        auto streamer = S::initWithURL(url);
        streamer->start();
        return streamer;
    }
    // Plays until the streamer is back to idle; whether it got there.
    bool playToTheEnd(const std::shared_ptr<S>& streamer, double limit = 20)
    {
        return playUntil([&] { return streamer->isIdle(); }, limit);
    }
    // The frequency heard over the `seconds` after a recording position (seconds).
    double heardAt(const std::vector<float>& mono, double from, double seconds = 0.1)
    {
        return tones::frequency(
            mono, static_cast<std::size_t>(from * kRate), static_cast<std::size_t>(seconds * kRate), kRate);
    }
    // Serves a file of our own as a ring's preview; its address.
    std::string serve(int ring, const std::string& path)
    {
        service->setPreviewFile(ring, path);
        return service->baseAddress() + "/media/get_listen/" + std::to_string(ring) + ".mp3";
    }
};

// The staircase through the stream cache to the null sink: the ten tones in order, each where the reference
// decode has it (within 30 ms), no gap longer than one buffer, and the states of a normal play.
TEST_F(AudioStreamerTest, PlaysTheStaircaseWholeAndInStep)
{
    auto streamer = S::initWithURL(staircaseURL());
    StateRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(spin([&] { return streamer->isPlaying(); }));
    EXPECT_NEAR(streamer->duration(), 10.0, 0.1);
    ASSERT_TRUE(playToTheEnd(streamer));
    spin([&] { return !recorder.states.empty() && recorder.states.back() == S::AS_INITIALIZED; }, 2);
    EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
    expectNormalPlay(recorder.changes());

    const auto heard = this->heard();
    const auto reference = tones::referenceDecode(staircasePath(), kRate, root().path());
    ASSERT_FALSE(reference.empty());
    // Away from the steps, every 100 ms window holds the same tone as the reference's.
    const auto ours = tones::frequencies(heard, kRate, 0.1);
    const auto theirs = tones::frequencies(reference, kRate, 0.1);
    ASSERT_GE(ours.size(), 100u);
    for (int w = 0; w < 100; ++w) {
        if (w % 10 == 0)
            continue; // the window in which a step falls
        EXPECT_NEAR(ours[static_cast<std::size_t>(w)], theirs[static_cast<std::size_t>(w)], 20)
            << "window " << w;
        EXPECT_NEAR(ours[static_cast<std::size_t>(w)], tone(w / 10), 20) << "window " << w;
    }
    for (int k = 1; k < 10; ++k) {
        const double midway = (tone(k - 1) + tone(k)) / 2;
        const auto step = tones::rise(heard, kRate, midway, k - 0.3);
        const auto expected = tones::rise(reference, kRate, midway, k - 0.3);
        ASSERT_TRUE(step && expected) << "second " << k;
        EXPECT_NEAR(*step, *expected, 0.030) << "second " << k;
    }
    const auto end = tones::rise(heard, kRate, tone(9) - 50, 9.2);
    ASSERT_TRUE(end);
    EXPECT_LE(tones::longestSilence(heard, kRate, 0.1, 9.9), kOneBuffer);
}

TEST_F(AudioStreamerTest, ASeekLandsInItsSecond)
{
    auto streamer = S::initWithURL(staircaseURL());
    StateRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(spin([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil([&] { return streamer->progress() >= 1.0; }));
    streamer->seekToTime(3.5);
    EXPECT_EQ(streamer->progress(), 3.5); // while it is pending
    // The streamer's thread carries it out: stopping (7), waiting for data at the new place (2), the queue
    // starting (4) and playing (5), each posted (listeners read the state as it is when they hear of it).
    const auto before = recorder.states.size();
    ASSERT_TRUE(playUntil([&] { return recorder.states.size() >= before + 4 && streamer->isPlaying(); }, 5));
    const double landed = streamer->progress();
    EXPECT_NEAR(landed, 3.5, 0.1);
    const auto from = static_cast<double>(sink->playedFrames()) / kRate;
    playFor(0.3);
    // After the first frame or two (an MP3 frame leans on the one before, which was not fed).
    EXPECT_NEAR(heardAt(heard(), from + 0.06, 0.2), tone(3), 20);
    EXPECT_NEAR(streamer->progress(), landed + 0.3, 0.06);
    ASSERT_TRUE(playToTheEnd(streamer));
    EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
}

TEST_F(AudioStreamerTest, PausesAndGoesOnWhereItWas)
{
    auto streamer = startStreamer(staircaseURL());
    ASSERT_TRUE(spin([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil([&] { return streamer->progress() >= 1.2; }));
    streamer->pause();
    EXPECT_EQ(streamer->state(), S::AS_PAUSED);
    const double at = streamer->progress();
    const auto played = sink->playedFrames();
    playFor(2.0);
    EXPECT_EQ(sink->playedFrames(), played);
    EXPECT_EQ(streamer->progress(), at);
    streamer->pause(); // a second pause resumes
    EXPECT_EQ(streamer->state(), S::AS_PLAYING);
    playFor(0.3);
    EXPECT_NEAR(heardAt(heard(), static_cast<double>(played) / kRate), tone(1), 20);
    EXPECT_NEAR(streamer->progress(), at + 0.3, 0.06);
}

// A stop ends the stream in every state, and returns only once the streamer's thread is done.
TEST_F(AudioStreamerTest, StopsInEveryStateAndWaitsForItsThread)
{
    struct Case {
        const char* name;
        const char* fault; // of the staircase's responses
        std::function<bool(S&)> reached;
    };
    const Case cases[] = {
        {"starting", nullptr, [](S&) { return true; }},
        {"waiting for data", "stall:0", [](S& s) { return s.state() == S::AS_WAITING_FOR_DATA; }},
        {"buffering", "stall:60000", [](S& s) { return s.state() == S::AS_BUFFERING; }},
        {"paused", nullptr,
            [](S& s) {
                if (s.isPlaying())
                    s.pause();
                return s.isPaused();
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->clearFaults();
        if (c.fault)
            service->setFault("staircase", *catsvc::parseFault(c.fault));
        auto streamer = startStreamer(staircaseURL());
        ASSERT_TRUE(playUntil([&] { return c.reached(*streamer); }, 10));
        const auto before = std::chrono::steady_clock::now();
        streamer->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_EQ(streamer->state(), S::AS_INITIALIZED);
        EXPECT_EQ(streamer->stopReason(), S::AS_STOPPING_USER_ACTION);
        // Played once: it does not start again.
        streamer->start();
        EXPECT_EQ(streamer->state(), S::AS_INITIALIZED);
        service->releaseStalls();
    }
}

// A server that stalls: buffering is posted, and once the bytes come again it plays on; near the end, the
// few buffers left play too (they never make the fifteen that start a queue).
TEST_F(AudioStreamerTest, AStalledServerBuffersThenGoesOn)
{
    for (int stallAt : {60000, 150000}) {
        SCOPED_TRACE(stallAt);
        sink->clearRecording();
        service->setFault("staircase", *catsvc::parseFault("stall:" + std::to_string(stallAt) + ",times:1"));
        auto streamer = S::initWithURL(staircaseURL());
        StateRecorder recorder(streamer);
        streamer->start();
        ASSERT_TRUE(playUntil([&] { return streamer->state() == S::AS_BUFFERING; }, 15));
        spin([&] { return !recorder.states.empty() && recorder.states.back() == S::AS_BUFFERING; }, 2);
        service->releaseStalls();
        ASSERT_TRUE(playToTheEnd(streamer, 30));
        EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
        const auto changes = recorder.changes();
        EXPECT_NE(std::find(changes.begin(), changes.end(), S::AS_BUFFERING), changes.end());
        // Every tone was heard, in order, the last one too.
        const auto mono = heard();
        double after = 0;
        for (int k = 0; k < 10; ++k) {
            const auto rise = tones::rise(mono, kRate, tone(k) - 50, after);
            ASSERT_TRUE(rise) << "second " << k;
            after = *rise + 0.5;
        }
        service->clearFaults();
    }
}

TEST_F(AudioStreamerTest, AShortSourceStartsBeforeFifteenBuffers)
{
    const std::string file = streamtest::shortMP3();
    ASSERT_FALSE(file.empty());
    auto streamer = S::initWithURL(serve(1001, file));
    StateRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(playToTheEnd(streamer));
    spin([&] { return !recorder.states.empty() && recorder.states.back() == S::AS_INITIALIZED; }, 2);
    // Its data ends before fifteen buffers: the queue starts then, and it plays to its end.
    expectNormalPlay(recorder.changes());
    EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
    EXPECT_NEAR(static_cast<double>(heard().size()) / kRate, 3.0, 0.2);
}

// Bytes the parser refuses end in its error (4); a short body that never makes a packet in "no audio data"
// (7).
TEST_F(AudioStreamerTest, BytesThatAreNotAudioEndInAnError)
{
    const std::string noise = root().path() + "/noise.mp3";
    ASSERT_TRUE(fnd::files::write(noise, streamtest::pseudoRandomBytes(100000, 7)));
    const std::string text = root().path() + "/text.mp3";
    ASSERT_TRUE(fnd::files::write(text, std::string_view("These are notes, not a song.\n")));
    const std::pair<std::string, int> cases[]
        = {{noise, S::AS_FILE_STREAM_PARSE_BYTES_FAILED}, {text, S::AS_AUDIO_DATA_NOT_FOUND}};
    int ring = 1002;
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        auto streamer = startStreamer(serve(ring++, file));
        ASSERT_TRUE(playToTheEnd(streamer));
        EXPECT_EQ(streamer->errorCode(), error);
        EXPECT_EQ(sink->playedFrames(), 0u);
    }
}

// A constant-rate source (PCM) gives no packet sizes to count: its rate comes from its format, so it has a
// duration and a progress.
TEST_F(AudioStreamerTest, AConstantRateSourceKnowsItsDuration)
{
    constexpr int rate = 22050;
    fnd::Data wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1,
        0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const std::uint32_t bytes = 2 * rate * 2;
    for (int i = 0; i < 4; ++i)
        wav[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes >> (8 * i));
    for (int i = 0; i < 2 * rate; ++i) {
        const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265358979 * 440 * i / rate));
        wav.push_back(static_cast<std::uint8_t>(v & 0xFF));
        wav.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    const std::string file = root().path() + "/tone.wav";
    ASSERT_TRUE(fnd::files::write(file, wav));
    auto streamer = startStreamer(serve(1004, file));
    ASSERT_TRUE(playUntil([&] { return streamer->progress() >= 1.0; }, 10));
    EXPECT_NEAR(streamer->duration(), 2.0, 0.01);
    EXPECT_EQ(streamer->calculatedBitRate(), 16u * rate);
    ASSERT_TRUE(playToTheEnd(streamer));
    EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
    EXPECT_NEAR(heardAt(heard(), 1.0), 440, 10);
}

// The cache fails for good after the first bytes: what came plays, and the end is an error, not a finish.
TEST_F(AudioStreamerTest, ACacheFailureAfterDataBeganIsAnErrorAfterPlayingWhatCame)
{
    streamtest::FileServer server(streamtest::readAll(staircasePath()));
    using R = streamtest::Reply;
    server.script({{R::Truncate, 48000}, {R::Status, 500}, {R::Status, 500}, {R::Status, 500},
        {R::Status, 500}, {R::Status, 500}, {R::Status, 500}});
    S::setIdleRestartDelay(0.05);
    auto streamer = startStreamer(server.url());
    ASSERT_TRUE(playToTheEnd(streamer, 20));
    EXPECT_EQ(streamer->errorCode(), S::AS_NETWORK_CONNECTION_FAILED);
    // 48000 bytes are three seconds of sound.
    const auto mono = heard();
    EXPECT_TRUE(tones::rise(mono, kRate, tone(2) - 50, 1.5));
    EXPECT_GE(static_cast<double>(mono.size()) / kRate, 2.7);
    server.stop();
}

TEST_F(AudioStreamerTest, AnInterruptionPausesEveryStreamerAndItsEndResumesThem)
{
    auto first = startStreamer(staircaseURL());
    auto second = startStreamer(staircaseURL(true));
    ASSERT_TRUE(playUntil([&] { return first->isPlaying() && second->isPlaying(); }));
    audio::AudioSession::shared().beginInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->isPaused());
    EXPECT_TRUE(second->isPaused());
    audio::AudioSession::shared().endInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    EXPECT_TRUE(audio::AudioSession::shared().isActive());
}

TEST_F(AudioStreamerTest, TheDurationOfAVariableRateFileIsNearWhatFfprobeSays)
{
    auto streamer = startStreamer(staircaseURL(true));
    ASSERT_TRUE(playUntil([&] { return streamer->progress() >= 9.0; }, 15));
    const auto probed = tones::probeDuration(staircasePath(true));
    ASSERT_TRUE(probed);
    EXPECT_NEAR(streamer->duration(), *probed, 0.02 * *probed);
    ASSERT_TRUE(playToTheEnd(streamer));
    EXPECT_EQ(streamer->errorCode(), S::AS_NO_ERROR);
}

TEST(AudioStreamerNames, HintsAndErrorTexts)
{
    using audio::fileType::AAC_ADTS;
    const std::pair<const char*, audio::FileTypeID> hints[]
        = {{"mp3", audio::fileType::MP3}, {"wma", audio::fileType::MP3}, {"wav", audio::fileType::WAVE},
            {"aifc", audio::fileType::AIFC}, {"aiff", audio::fileType::AIFF}, {"m4a", audio::fileType::M4A},
            {"m4r", audio::fileType::M4A}, {"mp4", audio::fileType::MPEG4}, {"caf", audio::fileType::CAF},
            {"aac", AAC_ADTS}, {"ac3", audio::fileType::AC3}, {"", 0}, {"MP3", AAC_ADTS}, {"htm", AAC_ADTS}};
    for (const auto& [extension, hint] : hints)
        EXPECT_EQ(S::hintForFileExtension(extension), hint) << extension;
    EXPECT_EQ(S::stringForErrorCode(14), "Audio queue dispose failed.");
    EXPECT_EQ(S::stringForErrorCode(16), S::stringForErrorCode(14));
    EXPECT_EQ(S::stringForErrorCode(1), "Network connection failed");
    EXPECT_EQ(S::stringForErrorCode(7), "No audio data found.");
    EXPECT_EQ(S::stringForErrorCode(19), "Audio playback failed");
    EXPECT_EQ(S::stringForErrorCode(99), "Audio playback failed");
}

} // namespace
