// The recorder: a real CAF file of what the file-backed microphone played on the virtual clock, read back by
// ffprobe and ffmpeg; its meters against a table of input levels; when it refuses to record; its delegate
// calls; and the clocked microphones themselves.

#include "audio/AudioTest.h"

#include "audio/AudioRecorder.h"
#include "audio/AudioSession.h"
#include "audio/Microphone.h"
#include "support/WavFile.h"

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using audio::AudioRecorder;
using audio::AudioSession;

constexpr int kRate = 44100;

class Delegate : public audio::AudioRecorderDelegate {
public:
    void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) override
    {
        calls.push_back(successfully ? "finished" : "finished badly");
        recordingAtCall = recorder.isRecording();
    }
    void audioRecorderEncodeErrorDidOccur(AudioRecorder&, const audio::AudioRecorderError& error) override
    {
        calls.push_back("error: " + error.failureReason);
    }
    void audioRecorderBeginInterruption(AudioRecorder&) override { calls.push_back("begin"); }
    void audioRecorderEndInterruption(AudioRecorder&, std::uint32_t flags) override
    {
        calls.push_back(flags == AudioRecorder::ShouldResume ? "end, resume" : "end");
    }
    std::vector<std::string> calls;
    bool recordingAtCall {true};
};

std::string command(const std::string& line)
{
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class AudioRecorderTest : public audiotest::AudioTest {
protected:
    void SetUp() override
    {
        audiotest::AudioTest::SetUp();
        AudioSession::shared().resetForTests();
        AudioSession::shared().initialize(nullptr, nullptr);
        AudioSession::shared().setProperty(
            audio::property::AudioCategory, audio::sessionCategory::PlayAndRecord);
        AudioSession::shared().setActive(true);
    }
    void TearDown() override
    {
        AudioSession::shared().resetForTests();
        audiotest::AudioTest::TearDown();
    }
    // One second each of square waves at these levels.
    std::string levels(const std::vector<double>& decibels)
    {
        const std::string path = root().path() + "/levels.wav";
        EXPECT_TRUE(support::writeWav(path, kRate, 2, decibels.size() * kRate,
            [&](std::size_t f, int) { return support::squareWave(f, kRate, 100, decibels[f / kRate]); }));
        return path;
    }
    std::shared_ptr<AudioRecorder> recorder(
        const std::string& microphone, const std::string& name = "piece.caf")
    {
        fnd::Settings::shared().setForThisRun(audio::kMicrophoneSourceSetting, microphone);
        auto made = AudioRecorder::initWithURL("file://" + root().path() + "/" + name, {});
        EXPECT_TRUE(made);
        return made;
    }
    std::string probe(const std::string& path, const std::string& entries)
    {
        return command("ffprobe -v error -select_streams a:0 -show_entries " + entries
            + " -of default=nw=1:nk=1 '" + path + "'");
    }
};

TEST_F(AudioRecorderTest, WritesWhatTheMicrophoneHeardIntoACafFile)
{
    const std::string source = root().path() + "/voice.wav";
    ASSERT_TRUE(support::writeWav(source, kRate, 2, 3 * kRate, [](std::size_t f, int c) {
        return (c == 0 ? 0.25 : -0.25) * std::sin(2 * M_PI * 300.0 * f / kRate);
    }));
    auto rec = recorder("file:" + source);
    auto delegate = std::make_shared<Delegate>();
    rec->setDelegate(delegate);
    ASSERT_TRUE(rec->prepareToRecord());
    ASSERT_TRUE(rec->record());
    EXPECT_TRUE(rec->isRecording());
    for (int i = 0; i < 15; ++i)
        advance(0.1);
    rec->stop();
    // Told at once, on this thread, with the recording over.
    EXPECT_EQ(delegate->calls, std::vector<std::string> {"finished"});
    EXPECT_FALSE(delegate->recordingAtCall);
    EXPECT_DOUBLE_EQ(rec->currentTime(), 1.5);

    const std::string file = root().path() + "/piece.caf";
    EXPECT_EQ(
        command("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 '" + file + "'"),
        "caf");
    EXPECT_EQ(probe(file, "stream=codec_name,sample_rate,channels"), "pcm_s16le\n44100\n2");
    EXPECT_EQ(probe(file, "stream=duration_ts"), std::to_string(3 * kRate / 2));
    // The samples are the microphone's: ffmpeg decodes the left channel of the file back to the source.
    const std::string raw = command("ffmpeg -v error -i '" + file + "' -f s16le - | od -An -v -td2 -w4");
    int checked = 0;
    std::size_t frame = 0;
    for (std::size_t at = 0; at < raw.size(); ++frame) {
        const std::size_t end = raw.find('\n', at);
        int left = 0, right = 0;
        if (std::sscanf(raw.c_str() + at, "%d %d", &left, &right) == 2) {
            const double expected = 0.25 * std::sin(2 * M_PI * 300.0 * frame / kRate) * 32768;
            if (std::abs(left - expected) > 1.0 || std::abs(right + expected) > 1.0) {
                ADD_FAILURE() << "frame " << frame << ": " << left << " " << right << ", not " << expected;
                break;
            }
            ++checked;
        }
        at = end == std::string::npos ? raw.size() : end + 1;
    }
    EXPECT_EQ(checked, 3 * kRate / 2);
}

TEST_F(AudioRecorderTest, MetersTheLevelSinceTheLastLook)
{
    // level in, average power out (dBFS): -100 dBFS is below one step of 16 bits, so it is silence.
    const std::vector<double> in {0, -16, -32, -100};
    const std::vector<float> out {0, -16, -32, -160};
    auto rec = recorder("file:" + levels(in));
    rec->setMeteringEnabled(true);
    ASSERT_TRUE(rec->record());
    for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(in[i]);
        advance(0.4);
        rec->updateMeters(); // the part of the second before the one that matters
        advance(0.2);
        rec->updateMeters();
        EXPECT_NEAR(rec->averagePowerForChannel(0), out[i], 0.01);
        EXPECT_NEAR(rec->averagePowerForChannel(1), out[i], 0.01);
        EXPECT_NEAR(rec->peakPowerForChannel(0), out[i], 0.01);
        advance(0.4);
    }
    // Nothing new since the last look: silence.
    rec->updateMeters();
    EXPECT_FLOAT_EQ(rec->averagePowerForChannel(0), -160);
    rec->stop();
}

TEST_F(AudioRecorderTest, RefusesWhatItCannotRecord)
{
    audio::AudioRecorderError error;
    audio::AudioRecorderSettings floats;
    floats.isFloat = true;
    EXPECT_FALSE(AudioRecorder::initWithURL(root().path() + "/a.caf", floats, &error));
    EXPECT_EQ(error.code, AudioRecorder::kUnsupportedSettings);

    // A folder that is not there: nothing to prepare.
    auto lost = recorder("silence", "missing/piece.caf");
    EXPECT_FALSE(lost->prepareToRecord());
    EXPECT_FALSE(lost->record());

    // A session that only plays does not record.
    AudioSession::shared().setProperty(audio::property::AudioCategory, audio::sessionCategory::MediaPlayback);
    auto rec = recorder("silence");
    EXPECT_FALSE(rec->record());
    EXPECT_FALSE(rec->isRecording());
    // An unknown microphone neither.
    AudioSession::shared().setProperty(audio::property::AudioCategory, audio::sessionCategory::PlayAndRecord);
    EXPECT_FALSE(recorder("mystery")->record());
    EXPECT_FALSE(audio::Microphone::create("tone:440:+3"));
    EXPECT_FALSE(audio::Microphone::create("file:"));
}

TEST_F(AudioRecorderTest, AnInterruptionPausesAndTheDelegateHearsIt)
{
    auto rec = recorder("tone:440:-6");
    auto delegate = std::make_shared<Delegate>();
    rec->setDelegate(delegate);
    ASSERT_TRUE(rec->record());
    advance(0.5);
    AudioSession::shared().beginInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(rec->isRecording());
    advance(1.0);
    AudioSession::shared().endInterruption();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string> {"begin", "end, resume"}));
    // Going on in the same file: the interrupted second is not in it.
    ASSERT_TRUE(rec->record());
    advance(0.25);
    // A delegate dropped before the stop hears nothing.
    rec->setDelegate({});
    rec->stop();
    EXPECT_EQ(delegate->calls.size(), 2u);
    EXPECT_DOUBLE_EQ(rec->currentTime(), 0.75);
    EXPECT_NEAR(std::atof(probe(root().path() + "/piece.caf", "stream=duration").c_str()), 0.75, 1e-6);
}

} // namespace
