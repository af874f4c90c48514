#include "audio/AudioTest.h"

#include "audio/FileStream.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using audio::FileStream;
using audio::PropertyID;
namespace property = audio::property;

// Everything a stream told, fed to it in awkward pieces (so that headers and packets straddle reads).
struct Parsed {
    std::vector<PropertyID> properties;
    audio::StreamBasicDescription format;
    std::int64_t dataOffset {-1};
    std::optional<std::uint64_t> byteCount;
    std::vector<fnd::Data> packets; // each packet's bytes (for a constant-rate format, each run of frames)
    bool constantRate {false};
    audio::OSStatus status {audio::noErr};
    std::unique_ptr<FileStream> stream;

    fnd::Data joined() const
    {
        fnd::Data all;
        for (const auto& p : packets)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

std::unique_ptr<Parsed> open(audio::FileTypeID hint = 0)
{
    auto parsed = std::make_unique<Parsed>();
    Parsed* out = parsed.get();
    const auto opened = FileStream::open(
        [out](FileStream& stream, PropertyID id, std::uint32_t&) {
            out->properties.push_back(id);
            if (id == property::DataFormat)
                stream.dataFormat(out->format);
            if (id == property::DataOffset)
                stream.dataOffset(out->dataOffset);
            std::uint64_t count = 0;
            if (id == property::AudioDataByteCount && stream.audioDataByteCount(count) == audio::noErr)
                out->byteCount = count;
        },
        [out](std::uint32_t bytes, std::uint32_t packets, const std::uint8_t* data,
            const audio::PacketDescription* d) {
            if (!d) {
                out->constantRate = true;
                out->packets.emplace_back(data, data + bytes);
                return;
            }
            for (std::uint32_t i = 0; i < packets; ++i)
                out->packets.emplace_back(
                    data + d[i].startOffset, data + d[i].startOffset + d[i].dataByteSize);
        },
        hint, parsed->stream);
    EXPECT_EQ(opened, audio::noErr);
    return parsed;
}

void feed(Parsed& parsed, const fnd::Data& bytes, std::size_t from = 0, std::uint32_t flags = 0)
{
    static constexpr std::size_t kPieces[] = {1, 7, 333, 4096, 2, 1500};
    std::size_t at = from;
    for (std::size_t i = 0; at < bytes.size() && parsed.status == audio::noErr; ++i) {
        const std::size_t n = std::min(kPieces[i % std::size(kPieces)], bytes.size() - at);
        parsed.status
            = parsed.stream->parseBytes(static_cast<std::uint32_t>(n), bytes.data() + at, i == 0 ? flags : 0);
        at += n;
    }
}

class FileStreamTest : public audiotest::AudioTest {
protected:
    fnd::Data bytesOf(const std::string& name)
    {
        return fnd::files::read(fixture(name)).value_or(fnd::Data());
    }
};

// Frame formats: the packets are exactly the frames ffprobe finds, in order, whatever the pieces.
TEST_F(FileStreamTest, FramesComeOutAsTheIndependentReaderFindsThem)
{
    struct Case {
        const char* file;
        audio::FourCC format;
        double rate;
        std::uint32_t channels;
        std::uint32_t framesPerPacket;
    };
    const Case cases[] = {
        {"plain.mp3", audio::format::MPEGLayer3, 44100, 1, 1152},
        {"tagged.mp3", audio::format::MPEGLayer3, 44100, 1, 1152},
        {"vbr.mp3", audio::format::MPEGLayer3, 44100, 1, 1152},
        {"tone.aac", audio::format::MPEG4AAC, 44100, 1, 1024},
        {"tone.ac3", audio::format::AC3, 48000, 2, 1536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = bytesOf(c.file);
        auto parsed = open();
        feed(*parsed, file);
        ASSERT_EQ(parsed->status, audio::noErr);
        EXPECT_EQ(parsed->format.formatID, c.format);
        EXPECT_EQ(parsed->format.sampleRate, c.rate);
        EXPECT_EQ(parsed->format.channelsPerFrame, c.channels);
        EXPECT_EQ(parsed->format.framesPerPacket, c.framesPerPacket);
        ASSERT_FALSE(parsed->properties.empty());
        EXPECT_EQ(parsed->properties.back(), property::ReadyToProducePackets);

        const auto probed = audiotest::probePackets(fixture(c.file));
        ASSERT_FALSE(probed.empty());
        EXPECT_EQ(parsed->dataOffset, probed.front().position);
        ASSERT_EQ(parsed->packets.size(), probed.size());
        EXPECT_EQ(parsed->joined(), audiotest::packetBytes(file, probed));
        std::uint32_t bound = 0;
        ASSERT_EQ(parsed->stream->packetSizeUpperBound(bound), audio::noErr);
        for (const auto& p : parsed->packets)
            EXPECT_LE(p.size(), bound);
    }
}

// Containers of PCM: the audio bytes, whole frames only, and the format they are in.
TEST_F(FileStreamTest, PcmContainersGiveTheirSamplesAndFormat)
{
    struct Case {
        const char* file;
        audio::FileTypeID type;
        double rate;
        std::uint32_t channels;
        std::uint32_t bits;
        bool bigEndian;
    };
    const Case cases[] = {
        {"tone.wav", audio::fileType::WAVE, 22050, 1, 16, false},
        {"tone.aiff", audio::fileType::AIFF, 22050, 1, 16, true},
        {"tone.caf", audio::fileType::CAF, 44100, 2, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto file = bytesOf(c.file);
        auto parsed = open();
        feed(*parsed, file);
        ASSERT_EQ(parsed->status, audio::noErr);
        EXPECT_EQ(parsed->stream->fileType(), c.type);
        EXPECT_TRUE(parsed->constantRate);
        const auto& f = parsed->format;
        EXPECT_EQ(f.formatID, audio::format::LinearPCM);
        EXPECT_EQ(f.sampleRate, c.rate);
        EXPECT_EQ(f.channelsPerFrame, c.channels);
        EXPECT_EQ(f.bitsPerChannel, c.bits);
        EXPECT_EQ(bool(f.formatFlags & audio::formatFlag::IsBigEndian), c.bigEndian);
        ASSERT_TRUE(parsed->byteCount);
        // Three seconds of frames, and exactly the bytes at the data offset.
        const auto data = parsed->joined();
        EXPECT_EQ(data.size(), *parsed->byteCount);
        EXPECT_EQ(data.size(), static_cast<std::size_t>(std::lround(3 * c.rate)) * f.bytesPerFrame);
        ASSERT_LE(static_cast<std::size_t>(parsed->dataOffset) + data.size(), file.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + parsed->dataOffset));
        for (const auto& run : parsed->packets)
            EXPECT_EQ(run.size() % f.bytesPerFrame, 0u);
    }
}

// The hint names the address, not the bytes: an MP3 behind a service address ('adts') is still an MP3.
TEST_F(FileStreamTest, TheBytesDecideNotTheHint)
{
    auto parsed = open(audio::fileType::AAC_ADTS);
    feed(*parsed, bytesOf("tagged.mp3"));
    EXPECT_EQ(parsed->status, audio::noErr);
    EXPECT_EQ(parsed->stream->fileType(), audio::fileType::MP3);
    EXPECT_FALSE(parsed->packets.empty());
}

TEST_F(FileStreamTest, BytesThatAreNotAudioAreRefusedOrGiveNothing)
{
    // A short text: nothing to say yet, and no packet (the streamer then reports no audio data).
    auto text = open(audio::fileType::MP3);
    feed(*text, bytesOf("notes.txt"));
    EXPECT_EQ(text->status, audio::noErr);
    EXPECT_TRUE(text->packets.empty());
    EXPECT_TRUE(text->properties.empty());

    // Noise long past the search for a first frame.
    auto noise = open(audio::fileType::MP3);
    fnd::Data bytes(FileStream::kMaxSyncSearch + 16384);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 23);
    }
    feed(*noise, bytes);
    EXPECT_EQ(noise->status, audio::status::InvalidFile);
    EXPECT_TRUE(noise->packets.empty());

    // MPEG-4 needs the whole file.
    auto mp4 = open(audio::fileType::M4A);
    feed(*mp4, bytesOf("tone.m4r"));
    EXPECT_EQ(mp4->status, audio::status::UnsupportedFileType);
}

// A seek: the packet's offset (exact once parsed), then bytes from anywhere flagged as a jump. The parser
// drops the partial frame and goes on with the first whole frame after it.
TEST_F(FileStreamTest, AfterASeekTheNextWholeFrameFollows)
{
    const auto file = bytesOf("plain.mp3");
    const auto probed = audiotest::probePackets(fixture("plain.mp3"));
    ASSERT_GT(probed.size(), 60u);
    auto parsed = open();
    // The first second is parsed: those offsets are known exactly.
    const auto first = static_cast<std::size_t>(probed[45].position);
    parsed->status = parsed->stream->parseBytes(static_cast<std::uint32_t>(first), file.data(), 0);
    ASSERT_EQ(parsed->status, audio::noErr);
    std::int64_t offset = 0;
    std::uint32_t flags = 0;
    ASSERT_EQ(parsed->stream->seek(20, offset, flags), audio::noErr);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(parsed->dataOffset + offset, probed[20].position);
    // Beyond what was parsed: an estimate, and said to be one.
    ASSERT_EQ(parsed->stream->seek(100, offset, flags), audio::noErr);
    EXPECT_EQ(flags, static_cast<std::uint32_t>(FileStream::OffsetIsEstimated));
    EXPECT_NEAR(static_cast<double>(parsed->dataOffset + offset), static_cast<double>(probed[100].position),
        2 * 418.0);

    // Bytes from the middle of frame 60.
    parsed->packets.clear();
    const std::size_t middle = static_cast<std::size_t>(probed[60].position) + 100;
    feed(*parsed, file, middle, FileStream::Discontinuity);
    ASSERT_EQ(parsed->status, audio::noErr);
    const std::vector<audiotest::ProbedPacket> rest(probed.begin() + 61, probed.end());
    ASSERT_EQ(parsed->packets.size(), rest.size());
    EXPECT_EQ(parsed->joined(), audiotest::packetBytes(file, rest));
}

TEST_F(FileStreamTest, PcmSeeksExactlyAndStaysInStepWithItsFrames)
{
    const auto file = bytesOf("tone.caf");
    auto parsed = open();
    feed(*parsed, file);
    ASSERT_EQ(parsed->status, audio::noErr);
    const std::uint32_t frame = parsed->format.bytesPerFrame; // 6: the frames do not divide any read size
    std::int64_t offset = 0;
    std::uint32_t flags = 0;
    ASSERT_EQ(parsed->stream->seek(44100, offset, flags), audio::noErr);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(offset, 44100 * static_cast<std::int64_t>(frame));
    parsed->packets.clear();
    feed(*parsed, file, static_cast<std::size_t>(parsed->dataOffset + offset), FileStream::Discontinuity);
    const auto data = parsed->joined();
    EXPECT_EQ(data.size(), 2 * 44100u * frame);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + parsed->dataOffset + offset));
}

// A Xing header carries the stream's size: the byte count covers the audio frames only.
TEST_F(FileStreamTest, AVariableRateHeaderGivesTheAudioByteCount)
{
    const auto file = bytesOf("vbr.mp3");
    const auto probed = audiotest::probePackets(fixture("vbr.mp3"));
    auto parsed = open();
    feed(*parsed, file);
    ASSERT_TRUE(parsed->byteCount);
    std::uint64_t audioBytes = 0;
    for (const auto& p : probed)
        audioBytes += p.size;
    EXPECT_EQ(*parsed->byteCount, audioBytes);
    std::uint64_t packets = 0;
    ASSERT_EQ(parsed->stream->audioDataPacketCount(packets), audio::noErr);
    EXPECT_EQ(packets, probed.size());
}

} // namespace
