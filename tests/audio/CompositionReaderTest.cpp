/*
 * Lays files that ffmpeg made into compositions, mixes them down through CompositionReader and
 * checks the loudness at chosen seconds, the length and the final status. mixAll is the common
 * path: copy the composition, connect reader and output, start, pull buffers until none comes, and
 * only then ask for the status. Two further tests drive AudioConverterService, one for its bit
 * rates and one that sends A-law through AudioFileWriter and compares what ffmpeg decodes with the
 * input.
 */
#include "audio/CompositionReader.h"
#include "audio/AudioConverterService.h"
#include "audio/AudioFileWriter.h"

#include "AudioTest.h"

#include "foundation/Files.h"

#include <cmath>
#include <cstdio>

namespace {

using audio::MediaTime;
using audio::MediaTimeRange;

MediaTime s(double seconds)
{
    return MediaTime::fromSeconds(seconds, 1000);
}

// Runs ffmpeg in a shell and tells whether it ended with status 0. The output path goes last, in
// single quotes, so it must not contain one itself.
bool ffmpeg(const std::string& arguments, const std::string& path)
{
    const std::string command
        = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char sink[256];
    // The output is thrown away but has to be read to its end, or ffmpeg could block on a full
    // pipe.
    while (std::fgets(sink, sizeof sink, pipe)) { }
    return pclose(pipe) == 0;
}

struct Mixed {
    audio::StreamBasicDescription format;
    std::vector<std::int16_t> samples;
    audio::CompositionReader::Status status {audio::CompositionReader::Status::Unknown};
    // Root mean square over a window in seconds, full scale being 1. It counts one sample per
    // frame, so it fits mono, and samples missing at the end count as silence. The window must
    // hold at least one sample. At 8000 Hz, rms(5.2, 0.1) takes 800 samples from 41600 on.
    double rms(double start, double duration) const
    {
        const auto rate = format.sampleRate;
        const auto first = static_cast<std::size_t>(start * rate);
        const auto count = static_cast<std::size_t>(duration * rate);
        double sum = 0;
        for (std::size_t i = first; i < first + count && i < samples.size(); ++i)
            sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
        return std::sqrt(sum / count);
    }
};

// Mixes a copy of the composition, with a copy of the mix or none. When the reader does not start,
// the result has no samples, only the reader's status.
Mixed mixAll(const audio::Composition& composition, const audio::AudioMix* mix)
{
    Mixed mixed;
    const auto frozen = composition.copy();
    auto reader = audio::CompositionReader::create(frozen);
    auto output = audio::AudioMixOutput::create(frozen->tracksWithMediaType(audio::MediaType::Audio));
    output->setAudioMix(mix ? mix->copy() : nullptr);
    if (!reader->addOutput(output) || !reader->startReading()) {
        mixed.status = reader->status();
        return mixed;
    }
    mixed.format = reader->outputFormat();
    while (auto buffer = output->copyNextSampleBuffer()) {
        EXPECT_EQ(buffer->format, mixed.format);
        // Low byte first: 0x00 0x80 becomes -32768. A single byte left at the end of a buffer is
        // skipped.
        for (std::size_t i = 0; i + 1 < buffer->data.size(); i += 2)
            mixed.samples.push_back(static_cast<std::int16_t>(buffer->data[i] | (buffer->data[i + 1] << 8)));
    }
    // The buffers run out after a failure as well as at the end, and only the status tells the two
    // apart.
    mixed.status = reader->status();
    return mixed;
}

class CompositionReaderTest : public audiotest::AudioTest {
protected:
    std::string made(const std::string& name, const std::string& arguments)
    {
        const std::string path = root().path() + "/" + name;
        EXPECT_TRUE(ffmpeg(arguments, path)) << name;
        return path;
    }
};

TEST_F(CompositionReaderTest, EachTargetSecondPlaysItsSourceSecondThroughTheVolumeCurve)
{
    // Second k of the source has amplitude 0.1 * (k + 1).
    const std::string stepped = made(
        "stepped.wav", "-f lavfi -i 'aevalsrc=0.1*(1+floor(t))*sin(2*PI*440*t):s=8000:d=5' -c:a pcm_s16le");
    const auto asset = audio::Asset::create(stepped);
    const int trackID = asset->tracksWithMediaType(audio::MediaType::Audio).at(0).trackID;

    auto composition = audio::Composition::create();
    auto track = composition->addMutableTrack(audio::MediaType::Audio);
    // Three empty seconds, then source seconds 1 to 4 at target 3 to 6: target time t plays source
    // time t - 2, so the amplitudes heard are 0.2, 0.3 and 0.4.
    ASSERT_EQ(
        track->setSegments({audio::CompositionTrackSegment::emptySegment(MediaTimeRange::make(s(0), s(3))),
            audio::CompositionTrackSegment::withURL("file://" + stepped, trackID,
                MediaTimeRange::make(s(1), s(3)), MediaTimeRange::make(s(3), s(3)))}),
        audio::SegmentError::None);
    auto parameters = audio::AudioMixInputParameters::create(*track);
    parameters->setVolume(1.0f, s(3));
    parameters->setVolumeRamp(1.0f, 0.0f, MediaTimeRange::make(s(5), s(1)));
    auto mix = audio::AudioMix::create();
    mix->setInputParameters({parameters});

    const Mixed mixed = mixAll(*composition, mix.get());
    EXPECT_EQ(mixed.status, audio::CompositionReader::Status::Completed);
    EXPECT_EQ(mixed.format, audio::linearPCM16(8000, 1));
    EXPECT_EQ(mixed.samples.size(), 6u * 8000);
    // A sine's root mean square is its amplitude over the root of 2, so 0.2 gives about 0.141. The
    // windows keep clear of the whole seconds, where the amplitude jumps.
    const double sine = 1 / std::sqrt(2.0);
    EXPECT_LT(mixed.rms(0, 2.99), 1e-4) << "silent before its place";
    EXPECT_NEAR(mixed.rms(3.1, 0.8), 0.2 * sine, 0.005) << "source second 1";
    EXPECT_NEAR(mixed.rms(4.1, 0.8), 0.3 * sine, 0.005) << "source second 2";
    // The ramp falls from 1 at second 5 to 0 at second 6, so the gain in the middle of this
    // window, 5.25, is 0.75, and in the next, at 5.75, it is 0.25.
    EXPECT_NEAR(mixed.rms(5.2, 0.1), 0.75 * 0.4 * sine, 0.01) << "fading";
    EXPECT_NEAR(mixed.rms(5.7, 0.1), 0.25 * 0.4 * sine, 0.01) << "fading";

    // Without a mix every track plays at full volume.
    const Mixed plain = mixAll(*composition, nullptr);
    EXPECT_NEAR(plain.rms(5.7, 0.1), 0.4 * sine, 0.005);
}

TEST_F(CompositionReaderTest, ASourceThatFailsMidwayFailsTheReader)
{
    // The faststart flag puts the index before the audio. Cut in half, the file still opens and
    // only the later packets are missing; an index at the end would be lost with them.
    const std::string whole = made("whole.m4r",
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 -c:a aac -movflags +faststart -f ipod");
    const auto bytes = fnd::files::read(whole).value();
    const std::string cut = root().path() + "/cut.m4r";
    ASSERT_TRUE(fnd::files::write(
        cut, fnd::Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2))));

    const auto asset = audio::Asset::create(cut);
    ASSERT_TRUE(asset->isReadable());
    auto composition = audio::Composition::create();
    auto track = composition->addMutableTrack(audio::MediaType::Audio);
    ASSERT_EQ(track->setSegments({audio::CompositionTrackSegment::withURL("file://" + cut,
                  asset->tracksWithMediaType(audio::MediaType::Audio).at(0).trackID,
                  MediaTimeRange::make(s(0), s(6)), MediaTimeRange::make(s(0), s(6)))}),
        audio::SegmentError::None);
    const Mixed mixed = mixAll(*composition, nullptr);
    EXPECT_EQ(mixed.status, audio::CompositionReader::Status::Failed);
    EXPECT_GT(mixed.samples.size(), 0u) << "it failed on the way, not at the start";
}

TEST(AudioConverterService, TheEncoderTakesOnlyTheBitRatesItsTableAllows)
{
    struct Case {
        double rate;
        std::uint32_t channels;
        std::uint32_t bitRate;
        bool taken;
    };
    // Sample rate and channels decide together: 96000 is taken at 44100 Hz mono but not at 22050,
    // and 32000 is refused for stereo at 44100.
    const Case cases[] = {
        {44100, 2, 96000, true},
        {44100, 1, 96000, true},
        {22050, 1, 96000, false},
        {8000, 1, 96000, false},
        {8000, 1, 24000, true},
        {44100, 2, 32000, false},
        {48000, 6, 200000, true},
    };
    for (const auto& c : cases) {
        audio::StreamBasicDescription source = audio::linearPCM16(c.rate, c.channels);
        audio::StreamBasicDescription aac;
        aac.formatID = audio::format::MPEG4AAC;
        aac.sampleRate = c.rate;
        aac.channelsPerFrame = c.channels;
        auto converter = audio::AudioConverterService::create(source, aac);
        ASSERT_TRUE(converter) << c.rate << " Hz";
        EXPECT_EQ(
            converter->setEncodeBitRate(c.bitRate) == audio::AudioConverterService::Error::None, c.taken)
            << c.rate << " Hz, " << c.channels << " ch, " << c.bitRate;
    }
    EXPECT_TRUE(audio::AudioConverterService::applicableEncodeBitRates(44000, 2).empty())
        << "not an AAC rate";
}

TEST_F(CompositionReaderTest, ALawFollowsTheSignalWithinItsStepAndAnUnclosedFileLeavesNothing)
{
    // Every 16th value from the most negative to the most positive.
    std::vector<std::uint8_t> pcm;
    // 65536 / 16 gives 4096 samples, the last of them 32752, stored low byte first.
    for (int v = -32768; v < 32768; v += 16) {
        pcm.push_back(static_cast<std::uint8_t>(v & 0xff));
        pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    }
    const auto source = audio::linearPCM16(8000, 1);
    audio::StreamBasicDescription alaw;
    alaw.formatID = audio::format::ALaw;
    alaw.sampleRate = 8000;
    alaw.channelsPerFrame = 1;
    auto converter = audio::AudioConverterService::create(source, alaw);
    ASSERT_TRUE(converter);
    const std::string path = root().path() + "/alaw.wav";
    auto writer = audio::AudioFileWriter::create(
        path, audio::fileType::WAVE, converter->currentOutputStreamDescription());
    ASSERT_TRUE(writer);
    bool given = false;
    // Hands over the whole input on the first call. Later calls leave the data empty and still
    // return true, which ends the input without being an error.
    const audio::AudioConverterService::InputProc input
        = [&](std::uint32_t, audio::AudioConverterService::InputData& data) {
              data = {};
              if (!given) {
                  data = {pcm.data(), pcm.size(), static_cast<std::uint32_t>(pcm.size() / 2), nullptr};
                  given = true;
              }
              return true;
          };
    std::vector<std::uint8_t> out(4096);
    std::int64_t packets = 0;
    // Runs until a call yields no packets, once the input is used up. The running count is also
    // the position of the next write.
    for (;;) {
        const auto result = converter->fillComplexBuffer(input, 4096, out.data(), out.size(), nullptr);
        ASSERT_EQ(result.error, audio::AudioConverterService::Error::None);
        if (result.packets == 0)
            break;
        ASSERT_TRUE(writer->writePackets(out.data(), result.bytes, nullptr, packets, result.packets));
        packets += result.packets;
    }
    EXPECT_FALSE(fnd::files::exists(path)) << "nothing under the name before it is closed";
    ASSERT_TRUE(writer->close());

    // An independent decoder.
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i '" + path + "' -f s16le -").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::vector<std::int16_t> decoded(pcm.size() / 2);
    const std::size_t got = std::fread(decoded.data(), 2, decoded.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, decoded.size());
    int worstMiss = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const int original = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        // A-law steps grow with the level, so the allowance does too: a sixteenth of the value,
        // but at least 16. A sample of 1600 may be off by 100, one of 50 by 16.
        const int allowed = std::max(16, std::abs(original) / 16);
        worstMiss = std::max(worstMiss, std::abs(decoded[i] - original) - allowed);
    }
    EXPECT_LE(worstMiss, 0);

    // A writer dropped before close takes its partial file with it and leaves the earlier file alone.
    auto again = audio::AudioFileWriter::create(
        path, audio::fileType::WAVE, converter->currentOutputStreamDescription());
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->writePackets(out.data(), 16, nullptr, 0, 16));
    again.reset();
    // 58 bytes besides the samples and one byte for each of the 4096, 4154 in all; the 16 samples
    // of the dropped writer would have made it far shorter.
    EXPECT_EQ(fnd::files::fileSize(path), 58 + decoded.size()) << "the closed file is still whole";
}

} // namespace
