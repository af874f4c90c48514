/*
 * Feeds Decoder linear PCM computed here, so that the expected output of each frame is known, and
 * reads back the WAVE files that AudioFileWriter makes. A full run goes through decode, in one
 * piece or many, and then drain, both adding to the same vector, before the output is compared;
 * reset makes a decoder ready for a new run. The last test writes one file per format and compares
 * what AudioFileReader, MediaFile and FileStream report with the format written.
 */
#include "audio/AudioTest.h"

#include "audio/AudioFileReader.h"
#include "audio/AudioFileWriter.h"
#include "audio/Decoder.h"
#include "audio/FileStream.h"
#include "audio/MediaFile.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using audio::Decoder;
using audio::StreamBasicDescription;

constexpr int kRate = 8000;
constexpr std::size_t kFrames = 800;

// Channel c of frame i: a different wave on each channel, so that a swap or a lost channel shows.
float sample(std::size_t i, int c)
{
    // At frame 0 the channels are 0 and 0.3, so a swap shows at once. The peaks of 0.5 and 0.3
    // leave even their sum below full scale.
    return c == 0 ? 0.5f * std::sin(0.01f * static_cast<float>(i))
                  : 0.3f * std::cos(0.013f * static_cast<float>(i));
}

std::vector<float> interleaved(int channels)
{
    std::vector<float> pcm;
    for (std::size_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(sample(i, c));
    return pcm;
}

fnd::Data bytesOf(const std::vector<float>& pcm)
{
    // The floats are copied in the host's byte order, which matches the little-endian format of
    // the tests only on a little-endian machine.
    fnd::Data bytes(pcm.size() * sizeof(float));
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    return bytes;
}

class DecoderTest : public audiotest::AudioTest {
protected:
    // A WAVE file the layer's writer made of the samples.
    std::string written(const std::string& name, const StreamBasicDescription& format, const fnd::Data& bytes)
    {
        const std::string path = root().path() + "/" + name;
        auto writer = audio::AudioFileWriter::create(path, audio::fileType::WAVE, format);
        EXPECT_TRUE(writer);
        if (!writer)
            return path;
        // In these formats a packet is one frame, so the frames serve as the packet count and no
        // packet descriptions are needed: 3200 bytes of mono float are 800.
        const auto frames = static_cast<std::uint32_t>(bytes.size() / format.bytesPerFrame);
        EXPECT_TRUE(writer->writePackets(bytes.data(), bytes.size(), nullptr, 0, frames));
        EXPECT_TRUE(writer->close());
        return path;
    }
};

// The output queue and the player build their decoder from a stream description, the composition reader
// from a demuxed file: either way mono reaches stereo at full level on both sides, and stereo reaches mono
// as the mean of its two.
TEST_F(DecoderTest, EveryUserGetsTheSameChannelRule)
{
    struct Case {
        int in;
        int out;
        std::function<float(std::size_t i, int c)> expected;
    };
    const Case cases[] = {
        {1, 2, [](std::size_t i, int) { return sample(i, 0); }},
        {2, 1, [](std::size_t i, int) { return 0.5f * (sample(i, 0) + sample(i, 1)); }},
        {2, 2, [](std::size_t i, int c) { return sample(i, c); }},
        {1, 1, [](std::size_t i, int) { return sample(i, 0); }},
    };
    for (const auto& c : cases) {
        const auto format = audio::linearPCM(kRate, c.in, 32, audio::formatFlag::IsFloat);
        const auto bytes = bytesOf(interleaved(c.in));
        const auto file = audio::MediaFile::open(written("rule.wav", format, bytes));
        ASSERT_TRUE(file);
        const auto* parameters = file->codecParameters(file->firstStream(audio::MediaType::Audio));
        ASSERT_TRUE(parameters);
        // The output keeps the input's rate, so nothing is resampled and the frame count must
        // match exactly.
        const audio::PcmFormat output {kRate, c.out};
        std::unique_ptr<Decoder> made[]
            = {Decoder::create(format, {}, output), Decoder::create(*parameters, output)};
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out)
                + (way == 0 ? " from a description" : " from a file"));
            ASSERT_TRUE(made[way]);
            std::vector<float> pcm;
            // Both decoders get the samples as they were before the file was written; the file
            // serves only to supply the codec parameters of the second.
            ASSERT_TRUE(made[way]->decode(bytes.data(), bytes.size(), pcm));
            // Whatever the decoder may still hold comes out here, so the size is checked only
            // afterwards.
            ASSERT_TRUE(made[way]->drain(pcm));
            ASSERT_EQ(pcm.size(), kFrames * static_cast<std::size_t>(c.out));
            float worst = 0;
            for (std::size_t i = 0; i < kFrames; ++i)
                for (int ch = 0; ch < c.out; ++ch)
                    worst = std::max(worst, std::fabs(pcm[i * c.out + ch] - c.expected(i, ch)));
            // Room for float rounding only: mono sent to stereo at 0.707 of its level would be off
            // by up to 0.146.
            EXPECT_LT(worst, 1e-6f);
        }
    }
}

// Linear PCM cut at any byte decodes to what the whole run decodes to, and the first frame's time is that
// of the packet it began in.
TEST_F(DecoderTest, LinearPcmCutAnywhereDecodesWholeAndKeepsItsFirstTime)
{
    const auto format = audio::linearPCM16(kRate, 2);
    fnd::Data bytes;
    for (const float v : interleaved(2)) {
        // Made unsigned before the shift, so that the high byte of a negative value comes out as
        // plain bits.
        const auto bits = static_cast<std::uint16_t>(audio::saturatedInt16(v));
        bytes.push_back(static_cast<std::uint8_t>(bits));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    auto whole = Decoder::create(format, {}, {kRate, 2});
    auto cut = Decoder::create(format, {}, {kRate, 2});
    ASSERT_TRUE(whole && cut);
    std::vector<float> expected, pieces;
    ASSERT_TRUE(whole->decode(bytes.data(), bytes.size(), expected, 2.5));
    whole->drain(expected);
    EXPECT_DOUBLE_EQ(whole->firstFrameTime(), 2.5);

    EXPECT_TRUE(std::isnan(cut->firstFrameTime()));
    // A frame is four bytes, so pieces of three keep splitting frames: the 3200 bytes make 1066
    // pieces of three and one of two. The first frame is completed by the second piece, yet its
    // time must be that of the first, 7.0.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t size = std::min<std::size_t>(3, bytes.size() - at);
        ASSERT_TRUE(cut->decode(bytes.data() + at, size, pieces, 7.0 + static_cast<double>(at) / 4 / kRate));
    }
    cut->drain(pieces);
    EXPECT_EQ(pieces, expected);
    EXPECT_DOUBLE_EQ(cut->firstFrameTime(), 7.0);

    // The time is forgotten and taken anew from the next data. 64 bytes are 16 stereo frames, 32
    // samples.
    cut->reset();
    EXPECT_TRUE(std::isnan(cut->firstFrameTime()));
    pieces.clear();
    ASSERT_TRUE(cut->decode(bytes.data(), 64, pieces, 1.0));
    EXPECT_DOUBLE_EQ(cut->firstFrameTime(), 1.0);
    EXPECT_EQ(pieces.size(), 32u);
}

// What the layer writes as WAVE, its two readers (the file reader and the stream parser) and libavformat
// read back as the format it was written in.
TEST_F(DecoderTest, WaveFilesTheLayerWritesReadBackAsTheirFormat)
{
    namespace flag = audio::formatFlag;
    struct Case {
        const char* codec; // as ffprobe names it
        StreamBasicDescription format;
    };
    // Flags of 0 mean unsigned in the 8-bit case, the form WAVE uses for 8-bit PCM; its longer
    // integers are signed.
    const Case cases[] = {
        {"pcm_u8", audio::linearPCM(kRate, 1, 8, 0)},
        {"pcm_s16le", audio::linearPCM16(kRate, 2)},
        {"pcm_s24le", audio::linearPCM(kRate, 2, 24, flag::IsSignedInteger)},
        {"pcm_f32le", audio::linearPCM(kRate, 1, 32, flag::IsFloat)},
        {"pcm_f64le", audio::linearPCM(kRate, 2, 64, flag::IsFloat)},
        {"pcm_alaw", audio::companded(audio::format::ALaw, kRate, 1)},
        {"pcm_mulaw", audio::companded(audio::format::ULaw, kRate, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // Only the formats are compared, so one value fills all the bytes. The size is always
        // whole frames: 24-bit stereo takes 6 * 800 = 4800.
        const fnd::Data bytes(c.format.bytesPerFrame * kFrames, 0x40);
        const std::string path = written(std::string(c.codec) + ".wav", c.format, bytes);
        EXPECT_EQ(audiotest::probeStream(path, "codec_name"), c.codec);

        const auto reader = audio::AudioFileReader::open(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->dataFormat(), c.format);

        const auto file = audio::MediaFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->streams().front().format, c.format);

        StreamBasicDescription parsed;
        std::unique_ptr<audio::FileStream> stream;
        ASSERT_EQ(
            audio::FileStream::open(
                [&](audio::FileStream& s, audio::PropertyID id, std::uint32_t&) {
                    // The format is announced while parseBytes runs. If it never were, parsed
                    // would keep its defaults and the comparison below would fail.
                    if (id == audio::property::DataFormat)
                        s.dataFormat(parsed);
                },
                [](std::uint32_t, std::uint32_t, const std::uint8_t*, const audio::PacketDescription*) {}, 0,
                stream),
            audio::noErr);
        const auto content = fnd::files::read(path).value_or(fnd::Data());
        ASSERT_EQ(
            stream->parseBytes(static_cast<std::uint32_t>(content.size()), content.data(), 0), audio::noErr);
        EXPECT_EQ(parsed, c.format);
    }
    // Forms WAVE cannot hold are refused, not written as something else.
    EXPECT_FALSE(audio::AudioFileWriter::create(root().path() + "/big.wav", audio::fileType::WAVE,
        audio::linearPCM(kRate, 1, 16, flag::IsSignedInteger | flag::IsBigEndian)));
    // The sign flag alone makes the difference here: the unsigned 8-bit form was accepted as the
    // first case above.
    EXPECT_FALSE(audio::AudioFileWriter::create(root().path() + "/s8.wav", audio::fileType::WAVE,
        audio::linearPCM(kRate, 1, 8, flag::IsSignedInteger)));
}

} // namespace
