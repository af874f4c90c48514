/*
 * Reads audio fixtures through AssetReader and compares the output with what ffprobe finds in the
 * same file, so the expected packets come from an independent source. A reader takes an asset,
 * gets one output per track, is started once, and is then drained buffer by buffer; its status
 * tells how that ended. The tests cover whole files, start times, time ranges, buffer sizes,
 * cancelling, wrong orders of calls and two tracks at once. AAC from MPEG-4 is the special case:
 * its frames come out with a 7-byte ADTS header each, which the comparisons have to allow for.
 */
#include "audio/AssetReader.h"
#include "audio/AudioTest.h"
#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using audio::Asset;
using audio::AssetReader;
using audio::AssetReaderTrackOutput;
using audio::MediaType;
using audiotest::AudioTest;
using audiotest::ProbedPacket;
using Status = AssetReader::Status;

// Gives an empty result when the range runs past the end, so a wrong offset shows up as a failed
// comparison and not as a read outside the data.
fnd::Data slice(const fnd::Data& bytes, std::size_t offset, std::size_t size)
{
    if (offset + size > bytes.size())
        return {};
    return fnd::Data(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// The raw frames of an ADTS stream, headers taken off, as ffprobe finds them.
fnd::Data adtsPayloads(const fnd::Data& stream, const std::vector<ProbedPacket>& packets)
{
    fnd::Data payloads;
    for (const auto& p : packets) {
        // The probed packet includes its 7-byte header. A packet of 200 bytes at 1000 gives the
        // 193 bytes from 1007.
        const auto frame = slice(stream, static_cast<std::size_t>(p.position) + 7, p.size - 7);
        payloads.insert(payloads.end(), frame.begin(), frame.end());
    }
    return payloads;
}

TEST_F(AudioTest, ReadingFromTheStartGivesEveryStoredPacketInOrder)
{
    struct Case {
        const char* name;
        bool wholeFile; // the file is nothing but its packets
        audio::FourCC formatID;
    };
    const Case cases[] = {
        {"plain.mp3", true, audio::format::MPEGLayer3},
        {"tagged.mp3", false, audio::format::MPEGLayer3},
        {"tone.ac3", true, audio::format::AC3},
        {"ac3.m4a", false, audio::format::AC3},
        {"tone.aac", true, audio::format::MPEG4AAC}, // already framed: no second header
        {"tone.wav", false, audio::format::LinearPCM},
    };
    for (const auto& c : cases) {
        const std::string path = fixture(c.name);
        const auto file = fnd::files::read(path);
        const auto packets = audiotest::probePackets(path);
        ASSERT_TRUE(file && !packets.empty()) << c.name;

        const auto read = readAll(path);
        EXPECT_EQ(read.status, Status::Completed) << c.name;
        ASSERT_FALSE(read.buffers.empty()) << c.name;
        // For a file that is all packets the output must equal the file. Otherwise it must be
        // smaller, since container data, tags or the WAV header are left out.
        if (c.wholeFile) {
            EXPECT_EQ(read.bytes, *file) << c.name;
        } else {
            EXPECT_LT(read.bytes.size(), file->size()) << c.name;
        }
        EXPECT_EQ(read.bytes, audiotest::packetBytes(*file, packets)) << c.name;

        // Counts packets across all buffers, so it doubles as the index into the probed packets.
        std::size_t descriptions = 0;
        double covered = 0;
        for (const auto& b : read.buffers) {
            EXPECT_EQ(audio::fourCCText(b.formatID()), audio::fourCCText(c.formatID)) << c.name;
            // A buffer begins where the durations before it end, shifted by the first packet's own
            // time, which need not be 0.
            EXPECT_NEAR(b.presentationTime, covered + packets[0].time, 1e-4) << c.name;
            // Description offsets count from the start of their own buffer, so this begins at 0
            // for each one. The packets must follow each other without gaps and end exactly at the
            // buffer's end.
            std::int64_t offset = 0;
            for (const auto& d : b.packetDescriptions) {
                EXPECT_EQ(d.startOffset, offset) << c.name;
                EXPECT_EQ(d.dataByteSize, packets[descriptions].size) << c.name << " packet " << descriptions;
                offset += d.dataByteSize;
                ++descriptions;
            }
            EXPECT_EQ(offset, static_cast<std::int64_t>(b.data.size())) << c.name;
            covered += b.outputDuration;
        }
        EXPECT_EQ(descriptions, packets.size()) << c.name;
        // The durations must add up to the span from the first packet's beginning to the last
        // one's end.
        EXPECT_NEAR(covered, packets.back().time + packets.back().duration - packets[0].time, 1e-3) << c.name;
    }
}

TEST_F(AudioTest, AacFromMpeg4ComesAsAnAdtsStreamOfTheSameFrames)
{
    const std::string m4r = fixture("tone.m4r");
    const auto file = fnd::files::read(m4r);
    const auto packets = audiotest::probePackets(m4r);
    ASSERT_TRUE(file && !packets.empty());

    const auto read = readAll(m4r);
    EXPECT_EQ(read.status, Status::Completed);
    const std::string adts = root().path() + "/fixtures/out.aac";
    // The output is written as a file of its own so that ffprobe and the decoder can judge it as a
    // plain ADTS stream.
    ASSERT_TRUE(fnd::files::write(adts, read.bytes));

    EXPECT_EQ(audiotest::probeStream(adts, "codec_name"), "aac");
    EXPECT_EQ(audiotest::probeStream(adts, "sample_rate"), "44100");
    EXPECT_EQ(audiotest::probeStream(adts, "channels"), "1");
    const auto framed = audiotest::probePackets(adts);
    // One ADTS frame for each stored packet, and below, the same bytes once the headers are taken
    // off.
    ASSERT_EQ(framed.size(), packets.size());
    EXPECT_EQ(adtsPayloads(read.bytes, framed), audiotest::packetBytes(*file, packets));
    EXPECT_EQ(audiotest::decodeErrors(adts), std::optional<std::string>(""));

    // Every packet description covers one whole frame, header included.
    std::size_t i = 0;
    // Turns offsets within a buffer into positions in the stream. If the first buffer held 6000
    // bytes, a description at 0 in the second would belong to the frame at 6000.
    std::size_t streamOffset = 0;
    for (const auto& b : read.buffers) {
        EXPECT_EQ(audio::fourCCText(b.formatID()), "aac ");
        for (const auto& d : b.packetDescriptions) {
            ASSERT_LT(i, framed.size());
            EXPECT_EQ(streamOffset + static_cast<std::size_t>(d.startOffset),
                static_cast<std::size_t>(framed[i].position));
            EXPECT_EQ(d.dataByteSize, framed[i].size);
            ++i;
        }
        streamOffset += b.data.size();
    }
}

TEST_F(AudioTest, ReadingFromAStartTimeBeginsAtThePacketThatHoldsIt)
{
    struct Case {
        const char* name;
        double start;
        int expected; // index of the first packet; -1: the one whose time span holds the start
    };
    // A start on a border belongs to the packet that begins there: 40 * 1152 / 44100 is about
    // 1.0449 s and gives packet 40, not 39. These border cases name their index outright, so they
    // do not depend on how probed times are rounded. In tone.m4r the priming packet shifts the
    // count by one, so 40 * 1024 / 44100 gives packet 41.
    const Case cases[] = {
        {"plain.mp3", 0.5, -1},
        {"plain.mp3", 1.2345, -1},
        {"plain.mp3", 40 * 1152 / 44100.0, 40}, // exactly where packet 40 begins
        {"plain.mp3", 2.99, -1},
        {"tagged.mp3", 1.7, -1},
        {"tagged.mp3", 0.01, 0},
        {"tone.m4r", 0.5, -1},
        {"tone.m4r", 40 * 1024 / 44100.0, 41}, // packet 0 primes the decoder and begins before 0
        {"tone.m4r", 0.001, 1},
        {"tone.ac3", 1.0, -1},
        {"ac3.m4a", 2.2, -1},
        {"tone.ogg", 0.7,
            -1}, // the demuxer lands on the page before: the packets up to the start are skipped
        {"tone.ogg", 2.3, -1},
    };
    for (const auto& c : cases) {
        const std::string path = fixture(c.name);
        const auto file = fnd::files::read(path);
        const auto packets = audiotest::probePackets(path);
        ASSERT_TRUE(file && !packets.empty()) << c.name;
        int expected = c.expected;
        // Runs only for -1 and stops at the first match. The span includes its beginning and
        // excludes its end, so neighbouring packets do not both claim a border.
        for (std::size_t i = 0; expected < 0 && i < packets.size(); ++i) {
            if (packets[i].time <= c.start && c.start < packets[i].time + packets[i].duration)
                expected = static_cast<int>(i);
        }
        ASSERT_GE(expected, 0) << c.name << " at " << c.start;

        const auto read = readAll(path, c.start);
        EXPECT_EQ(read.status, Status::Completed) << c.name;
        ASSERT_FALSE(read.buffers.empty()) << c.name << " at " << c.start;
        const ProbedPacket& first = packets[static_cast<std::size_t>(expected)];
        EXPECT_NEAR(read.buffers[0].presentationTime, first.time, 1e-5) << c.name << " at " << c.start;
        const std::string name = c.name;
        // Only tone.m4r holds bare AAC frames in MPEG-4, so only its output has a header before
        // each frame.
        const std::size_t header = name == "tone.m4r" ? 7 : 0;
        ASSERT_FALSE(read.buffers[0].packetDescriptions.empty());
        EXPECT_EQ(read.buffers[0].packetDescriptions[0].dataByteSize, first.size + header) << c.name;
        if (name == "tone.ogg")
            continue; // its packets are not contiguous in the file
        const auto stored = slice(*file, static_cast<std::size_t>(first.position), first.size);
        // Past any header, the first bytes must be those of the packet as stored in the file.
        EXPECT_EQ(slice(read.bytes, header, first.size), stored) << c.name << " at " << c.start;
        // Without added headers the whole output can be checked: it is the expected packet and all
        // that follow it.
        if (header == 0) {
            const std::vector<ProbedPacket> rest(packets.begin() + expected, packets.end());
            EXPECT_EQ(read.bytes, audiotest::packetBytes(*file, rest)) << c.name << " at " << c.start;
        }
    }

    // Linear PCM has no packets of its own: reading starts at the sample that holds the start.
    const std::string wav = fixture("tone.wav");
    const auto whole = readAll(wav);
    const auto fromStart = readAll(wav, 1.3);
    ASSERT_FALSE(fromStart.buffers.empty());
    // The time is turned back into a sample number, rounded because the division leaves a small
    // error: 1.3 * 22050 = 28665. Samples take two bytes, so the output must equal the whole
    // reading from byte 57330 on.
    const auto sample = static_cast<std::size_t>(std::llround(fromStart.buffers[0].presentationTime * 22050));
    EXPECT_EQ(sample, 28665u);
    EXPECT_EQ(fromStart.bytes, slice(whole.bytes, sample * 2, whole.bytes.size() - sample * 2));

    // A start beyond the end is no failure: there are no buffers and the reader counts as
    // completed.
    const auto pastTheEnd = readAll(fixture("plain.mp3"), 5.0);
    EXPECT_TRUE(pastTheEnd.buffers.empty());
    EXPECT_EQ(pastTheEnd.status, Status::Completed);
}

TEST_F(AudioTest, ATimeRangeEndsWithTheLastPacketBeginningBeforeItsEnd)
{
    const std::string path = fixture("plain.mp3");
    const auto file = fnd::files::read(path);
    const auto packets = audiotest::probePackets(path);
    ASSERT_TRUE(file && packets.size() > 60);
    // An MP3 frame here holds 1152 samples, about 26.12 ms. Packet 38 therefore spans 0.9927 to
    // 1.0188 s, and packet 58 begins at 1.5151 s, after the range's end.
    const double frame = 1152 / 44100.0;
    // Packets 38 (holding 1.0) to 57 (beginning at 1.4890, before 1.5).
    const auto read = readAll(path, 1.0, 0.5);
    // The end iterator is exclusive, so this takes packets 38 to 57, twenty in all.
    const std::vector<ProbedPacket> inside(packets.begin() + 38, packets.begin() + 58);
    EXPECT_EQ(read.bytes, audiotest::packetBytes(*file, inside));
    double covered = 0;
    for (const auto& b : read.buffers)
        covered += b.outputDuration;
    // Packets are not cut, so twenty of them cover about 0.5224 s, slightly more than the 0.5 s
    // asked for.
    EXPECT_NEAR(covered, 20 * frame, 1e-6);
    EXPECT_EQ(read.status, Status::Completed);
}

TEST_F(AudioTest, TheFirstBufferMeasuresABytesPerSecondNearTheBitRate)
{
    struct Case {
        const char* name;
        double bitRate;
    };
    const Case cases[] = {
        {"plain.mp3", 128000},
        {"tagged.mp3", 128000},
        {"tone.m4r", 96000},
        {"tone.ac3", 192000},
        {"tone.wav", 22050 * 16},
    };
    for (const auto& c : cases) {
        const auto read = readAll(fixture(c.name));
        // A second buffer proves that the first was not cut short by the end of the file.
        ASSERT_GE(read.buffers.size(), 2u) << c.name;
        const auto& first = read.buffers[0];
        // A buffer is filled until it holds at least half a second; the last packet added may take
        // it a little beyond.
        EXPECT_GE(first.outputDuration, 0.5) << c.name;
        EXPECT_LT(first.outputDuration, 0.6) << c.name;
        const double byteRate = static_cast<double>(first.data.size()) / first.outputDuration;
        // At 128000 bits the target is 16000 bytes per second, with 14400 to 17600 accepted. The
        // tolerance also takes in the 7 header bytes per frame of tone.m4r.
        EXPECT_NEAR(byteRate, c.bitRate / 8, c.bitRate / 8 * 0.1) << c.name;
    }
}

TEST_F(AudioTest, CancellingStopsTheReaderAtOnce)
{
    const auto asset = Asset::create(fixture("plain.mp3"));
    const auto whole = readAll(asset->url());
    // The file must give more than one buffer, or stopping after the first would prove nothing.
    ASSERT_GT(whole.buffers.size(), 3u);

    {
        const auto started = startReader(asset);
        ASSERT_TRUE(started);
        const auto& [reader, output] = *started;
        ASSERT_TRUE(output->copyNextSampleBuffer());
        // Buffers are still left at this point. The next copy must give none of them, and it must
        // not turn the status into Completed.
        reader->cancelReading();
        EXPECT_EQ(reader->status(), Status::Cancelled);
        EXPECT_FALSE(output->copyNextSampleBuffer());
        EXPECT_EQ(reader->status(), Status::Cancelled);
    }
    {
        // From another thread while the reading thread is between buffers.
        const auto started = startReader(asset);
        ASSERT_TRUE(started);
        const auto& [reader, outputRef] = *started;
        // A lambda cannot capture a structured binding in C++17, so the output gets an ordinary
        // variable.
        const auto output = outputRef;
        std::mutex mutex;
        std::condition_variable changed;
        bool firstRead = false;
        bool cancelled = false;
        std::size_t buffers = 0;
        std::thread consumer([&] {
            while (output->copyNextSampleBuffer()) {
                // The lock guards the counter and both flags. The copy itself runs outside it, so
                // reading never blocks the main thread on this mutex.
                std::unique_lock lock(mutex);
                ++buffers;
                firstRead = true;
                changed.notify_all();
                // The consumer parks here after its first buffer and gives the mutex back while it
                // waits. The condition is checked again on each wake-up, so its own notification
                // does not let it go on early.
                changed.wait(lock, [&] { return cancelled; });
            }
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return firstRead; });
            // Cancelled while the lock is held and before the flag is set, so the consumer cannot
            // ask for another buffer until the cancel has taken effect.
            reader->cancelReading();
            cancelled = true;
            changed.notify_all();
        }
        // After the join no other thread touches the counter, so it can be read without the lock.
        consumer.join();
        // The loop ended because the second copy gave nothing, not because the file ran out.
        EXPECT_EQ(buffers, 1u);
        EXPECT_EQ(reader->status(), Status::Cancelled);
    }
    {
        const auto started = startReader(asset);
        ASSERT_TRUE(started);
        const auto& [reader, output] = *started;
        // Reads to the end, which makes the status final; the cancel that follows must not change
        // it.
        while (output->copyNextSampleBuffer()) { }
        EXPECT_EQ(reader->status(), Status::Completed);
        reader->cancelReading();
        EXPECT_EQ(reader->status(), Status::Completed) << "a finished reader keeps its status";
    }
}

TEST_F(AudioTest, AReaderIsSetUpOnceBeforeItStarts)
{
    // Both a file that is not audio and a missing asset give a null reader, so callers must check
    // the result of create.
    EXPECT_EQ(AssetReader::create(Asset::create(fixture("notes.txt"))), nullptr);
    EXPECT_EQ(AssetReader::create(nullptr), nullptr);

    const auto asset = Asset::create(fixture("tone.m4r"));
    const auto track = asset->tracks()[0];

    const auto empty = AssetReader::create(asset);
    // Starting without an output is final: the status becomes Failed, so the next part makes a new
    // reader.
    EXPECT_FALSE(empty->startReading()) << "no output";
    EXPECT_EQ(empty->status(), Status::Failed);

    const auto reader = AssetReader::create(asset);
    const auto output = AssetReaderTrackOutput::create(track);
    EXPECT_FALSE(output->copyNextSampleBuffer()) << "not added";
    auto stranger = track;
    // The track is a copy, so changing its stream index leaves the real one usable below.
    stranger.streamIndex = 3;
    EXPECT_FALSE(reader->addOutput(AssetReaderTrackOutput::create(stranger))) << "a track the asset lacks";
    EXPECT_TRUE(reader->addOutput(output));
    EXPECT_FALSE(reader->addOutput(output)) << "twice";
    // An output belongs to one reader. The refusal leaves it with the first, which delivers
    // through it further down.
    EXPECT_FALSE(AssetReader::create(asset)->addOutput(output)) << "already in a reader";
    EXPECT_FALSE(output->copyNextSampleBuffer()) << "not started";
    // Refused calls made before the start leave the status alone, so the reader can still be
    // started.
    EXPECT_EQ(reader->status(), Status::Unknown);

    EXPECT_TRUE(reader->startReading());
    // The second start is refused without disturbing the first, as the buffer copied below shows.
    EXPECT_FALSE(reader->startReading());
    EXPECT_FALSE(reader->addOutput(AssetReaderTrackOutput::create(track)));
    reader->setTimeRange({2.0, 1.0});
    EXPECT_EQ(reader->timeRange().start, 0) << "the range is fixed once reading";
    EXPECT_TRUE(output->copyNextSampleBuffer());

    const auto broken = AssetReader::create(asset);
    ASSERT_TRUE(broken->addOutput(AssetReaderTrackOutput::create(track)));
    // The range has a start but no length. Setting it is accepted; the failure comes when reading
    // starts.
    broken->setTimeRange({1.0, 0});
    EXPECT_FALSE(broken->startReading()) << "an empty range";
    EXPECT_EQ(broken->status(), Status::Failed);

    // The file went away after the asset looked at it.
    const std::string gone = root().path() + "/fixtures/gone.mp3";
    // The asset, reader and output are all made while the file is there, so the failure can only
    // come from startReading.
    ASSERT_TRUE(fnd::files::copy(fixture("plain.mp3"), gone));
    const auto goneAsset = Asset::create(gone);
    const auto goneReader = AssetReader::create(goneAsset);
    ASSERT_TRUE(goneReader->addOutput(AssetReaderTrackOutput::create(goneAsset->tracks()[0])));
    ASSERT_TRUE(fnd::files::remove(gone));
    EXPECT_FALSE(goneReader->startReading());
    EXPECT_EQ(goneReader->status(), Status::Failed);
}

TEST_F(AudioTest, OutputsOfTwoTracksEachGetTheirOwnPackets)
{
    const std::string both = root().path() + "/fixtures/both.m4a";
    {
        // Two tracks of different tones in one file.
        const std::string mp3 = fixture("plain.mp3");
        const std::string ac3 = fixture("tone.ac3");
        // The streams are copied, not encoded again, so their packets stay comparable with the
        // source files. The order of the two maps makes the MP3 the first track and the AC-3 the
        // second.
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + mp3 + "' -i '" + ac3
            + "' -map 0:a -map 1:a -c copy -f mp4 '" + both + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const auto asset = Asset::create(both);
    const auto tracks = asset->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(tracks.size(), 2u);
    const auto reader = AssetReader::create(asset);
    const auto first = AssetReaderTrackOutput::create(tracks[0]);
    const auto second = AssetReaderTrackOutput::create(tracks[1]);
    ASSERT_TRUE(reader->addOutput(first));
    ASSERT_TRUE(reader->addOutput(second));
    ASSERT_TRUE(reader->startReading());

    fnd::Data mp3Bytes;
    fnd::Data ac3Bytes;
    // The second track to its end first, so that the first track's packets wait for their output.
    while (auto b = second->copyNextSampleBuffer()) {
        EXPECT_EQ(b->formatID(), audio::format::AC3);
        ac3Bytes.insert(ac3Bytes.end(), b->data.begin(), b->data.end());
    }
    // The reader is complete only when all its outputs are drained. The first track's packets
    // passed on the way must have been kept and not dropped.
    EXPECT_EQ(reader->status(), Status::Reading) << "the first output is not done";
    while (auto b = first->copyNextSampleBuffer()) {
        EXPECT_EQ(b->formatID(), audio::format::MPEGLayer3);
        mp3Bytes.insert(mp3Bytes.end(), b->data.begin(), b->data.end());
    }
    EXPECT_EQ(reader->status(), Status::Completed);
    // Both sources consist of nothing but their packets, so each output must equal its whole file,
    // with no packet lost, repeated or given to the other track.
    EXPECT_EQ(mp3Bytes, fnd::files::read(fixture("plain.mp3")));
    EXPECT_EQ(ac3Bytes, fnd::files::read(fixture("tone.ac3")));
}

} // namespace
