/*
 * Reads compressed packets from an asset's file and hands them to track outputs in buffers of
 * about half a second. All outputs share one file position, so packets met while serving one
 * output are queued for the others. Status moves from Unknown to Reading and ends as Completed,
 * Failed or Cancelled, with no way back. Outputs and the time range must therefore be set before
 * startReading(). One mutex guards the file, the queues and each change of status.
 */
#include "audio/AssetReader.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

// A buffer ends after the packet that brings it to this length, or at one of the caps.
constexpr double kBufferDuration = 0.5;
// Packets with little or no duration would hardly advance the time limit, so size and count end
// the buffer too. Limits are tested before a packet is added, so the last one may carry a buffer
// past 1 MiB.
constexpr std::size_t kMaxBufferBytes = 1 << 20;
constexpr std::size_t kMaxBufferPackets = 1024;

bool isAAC(FourCC id)
{
    return id == format::MPEG4AAC || id == format::MPEG4AAC_HE || id == format::MPEG4AAC_HE_V2;
}

} // namespace

// AssetReaderTrackOutput

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::create(const AssetTrack& track)
{
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(track));
}

// Frames get headers only for AAC with setup bytes that ADTS can express; otherwise m_adts stays
// empty and packets pass through unchanged.
AssetReaderTrackOutput::AssetReaderTrackOutput(const AssetTrack& track)
    : m_track(track)
{
    if (isAAC(track.format.formatID) && !track.magicCookie.empty())
        m_adts = AdtsFramer::fromAudioSpecificConfig(track.magicCookie);
}

// The output holds its reader weakly, so it yields nothing before it is added or after the reader
// is destroyed. The locked pointer keeps the reader alive during the call.
std::optional<SampleBuffer> AssetReaderTrackOutput::copyNextSampleBuffer()
{
    const auto reader = m_reader.lock();
    if (!reader)
        return std::nullopt;
    return reader->nextSampleBuffer(*this);
}

// AssetReader

std::shared_ptr<AssetReader> AssetReader::create(std::shared_ptr<Asset> asset)
{
    if (!asset || !asset->isReadable())
        return nullptr;
    // The reader has to be owned by a shared_ptr, because addOutput() hands out weak_from_this().
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset)));
}

AssetReader::AssetReader(std::shared_ptr<Asset> asset)
    : m_asset(std::move(asset))
{
}

void AssetReader::setTimeRange(TimeRange range)
{
    fnd::LockGuard lock(m_mutex);
    // Once reading has started or ended, a new range is silently ignored.
    if (m_status.load() == Status::Unknown)
        m_timeRange = range;
}

TimeRange AssetReader::timeRange() const
{
    fnd::LockGuard lock(m_mutex);
    return m_timeRange;
}

// Takes no lock itself, as addOutput() calls it with m_mutex held. Tracks are matched by stream
// index and track id, so a copy of an asset's track is accepted.
bool AssetReader::canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const
{
    if (!output || !output->m_reader.expired() || m_status.load() != Status::Unknown)
        return false;
    const auto& tracks = m_asset->tracks();
    return std::any_of(tracks.begin(), tracks.end(), [&](const AssetTrack& t) {
        return t.streamIndex == output->m_track.streamIndex && t.trackID == output->m_track.trackID;
    });
}

bool AssetReader::addOutput(std::shared_ptr<AssetReaderTrackOutput> output)
{
    fnd::LockGuard lock(m_mutex);
    if (!canAddOutput(output))
        return false;
    output->m_reader = weak_from_this();
    m_outputs.push_back(std::move(output));
    return true;
}

bool AssetReader::startReading()
{
    fnd::LockGuard lock(m_mutex);
    if (m_status.load() != Status::Unknown)
        return false;
    m_file = m_outputs.empty() ? nullptr : MediaFile::open(m_asset->hostPath());
    // The seek uses the first output's stream but moves the position that all outputs share. A
    // start at or before 0 needs no seek.
    const bool positioned = m_file
        && (m_timeRange.start <= 0
            || m_file->seek(m_outputs.front()->m_track.streamIndex, m_timeRange.start));
    // Written as a negated comparison so that a NaN duration fails along with zero and negative
    // ones.
    if (!positioned || !(m_timeRange.duration > 0)) {
        m_file.reset();
        m_status = Status::Failed;
        return false;
    }
    m_status = Status::Reading;
    return true;
}

void AssetReader::cancelReading()
{
    fnd::LockGuard lock(m_mutex);
    const Status status = m_status.load();
    // A reader that has already completed or failed keeps that result. Cancelling before the start
    // also prevents a later start.
    if (status == Status::Reading || status == Status::Unknown) {
        m_status = Status::Cancelled;
        m_file.reset();
    }
}

std::optional<SampleBuffer> AssetReader::nextSampleBuffer(AssetReaderTrackOutput& output)
{
    fnd::LockGuard lock(m_mutex);
    if (m_status.load() != Status::Reading)
        return std::nullopt;

    SampleBuffer buffer;
    buffer.format = output.m_track.format;
    // AAC packets of 1024 samples at 44100 Hz last about 0.0232 s, so the 22nd takes the buffer
    // past 0.5 s and ends it.
    while (!output.m_finished && buffer.outputDuration < kBufferDuration
        && buffer.data.size() < kMaxBufferBytes && buffer.packetDescriptions.size() < kMaxBufferPackets) {
        MediaFile::Packet packet;
        const auto status = nextPacket(output, packet);
        // An error also discards the packets already gathered for this buffer.
        if (status == MediaFile::ReadStatus::Error) {
            m_file.reset();
            m_status = Status::Failed;
            return std::nullopt;
        }
        // Only the start of a packet counts: with a range from 10 s lasting 5 s, a packet at 15 s
        // ends the output, while one that starts well before and runs past 15 s is kept whole. An
        // infinite duration leaves the end of the file as the limit.
        if (status == MediaFile::ReadStatus::End || packet.time >= m_timeRange.end() - kTimeEpsilon)
            output.m_finished = true;
        else
            appendPacket(output, packet, buffer);
    }
    if (!buffer.packetDescriptions.empty())
        return buffer;

    // A buffer cut short by the end is returned first, so it takes one more call, returning
    // nothing, to reach this point. The status becomes Completed only when every output has
    // finished; until then nothing is returned but the reader stays in Reading.
    const bool allFinished
        = std::all_of(m_outputs.begin(), m_outputs.end(), [](const auto& o) { return o->m_finished; });
    if (allFinished) {
        m_file.reset();
        m_status = Status::Completed;
    }
    return std::nullopt;
}

// Requires m_mutex and the Reading status, during which m_file is set. Queued packets go first
// because they were read earlier than anything the file will give next.
MediaFile::ReadStatus AssetReader::nextPacket(AssetReaderTrackOutput& output, MediaFile::Packet& packet)
{
    if (!output.m_queue.empty()) {
        packet = std::move(output.m_queue.front());
        output.m_queue.pop_front();
        return MediaFile::ReadStatus::Packet;
    }
    for (;;) {
        const auto status = m_file->readPacket(packet);
        if (status != MediaFile::ReadStatus::Packet || packet.stream == output.m_track.streamIndex)
            return status;
        // Packets of streams without an unfinished output are dropped. The others wait in memory,
        // so draining one output far ahead of another makes the other's queue grow.
        for (const auto& other : m_outputs) {
            if (other->m_track.streamIndex == packet.stream && !other->m_finished) {
                other->m_queue.push_back(packet);
                break;
            }
        }
    }
}

void AssetReader::appendPacket(
    AssetReaderTrackOutput& output, const MediaFile::Packet& packet, SampleBuffer& buffer)
{
    if (buffer.packetDescriptions.empty())
        buffer.presentationTime = packet.time;
    // Taken before anything is appended, so the packet's size includes its header: a 200-byte AAC
    // frame is described as 207 bytes.
    const std::size_t offset = buffer.data.size();
    const std::uint8_t* bytes = packet.bytes.data();
    const std::size_t size = packet.bytes.size();
    // The raw bytes are copied when there is no framer, when the packet already has a header, or
    // when it is too long for one. In the last case appendFrame() has added nothing, so the packet
    // is not stored twice.
    if (!output.m_adts || AdtsFramer::isAdtsFrame(bytes, size)
        || !output.m_adts->appendFrame(bytes, size, buffer.data))
        buffer.data.insert(buffer.data.end(), bytes, bytes + size);

    PacketDescription description;
    description.startOffset = static_cast<std::int64_t>(offset);
    description.dataByteSize = static_cast<std::uint32_t>(buffer.data.size() - offset);
    // A format with a fixed packet length needs no count here. Otherwise it comes from the
    // duration: 0.02 s at 48000 Hz gives 960 frames, rounded because the product may fall just
    // short of a whole number.
    if (buffer.format.framesPerPacket == 0 && buffer.format.sampleRate > 0)
        description.variableFramesInPacket
            = static_cast<std::uint32_t>(std::llround(packet.duration * buffer.format.sampleRate));
    buffer.packetDescriptions.push_back(description);
    buffer.outputDuration += packet.duration;
}

} // namespace audio
