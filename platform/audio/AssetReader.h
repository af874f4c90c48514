#pragma once

// audio::AssetReader and audio::AssetReaderTrackOutput: read the samples of an asset's track over a time
// range, one sample buffer at a time, in the format they are stored in (no decoding). A reader is used
// once: add the outputs, set the time range, start reading, copy buffers until none comes; cancelling
// ends it early. Setting a reader up belongs to one thread; copying buffers, status and cancelReading may
// then come from any thread.
//
// What a buffer's bytes are: the stored packets, back to back, so that the buffers of a track read in
// order form a stream a push parser can read without the container: MPEG audio and AC-3 frames as they
// are, and AAC framed as ADTS (a 7-byte header before each frame), since bare AAC frames from an MPEG-4
// file do not describe themselves. Linear PCM and the like come as their bare samples; the buffer's format
// says what they are. A buffer holds about half a second of packets, so that a byte rate measured on one
// buffer is close to the track's.

#include "audio/AdtsFramer.h"
#include "audio/Asset.h"
#include "audio/AudioFormat.h"
#include "audio/MediaFile.h"
#include "foundation/ThreadSafety.h"

#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace audio {

struct SampleBuffer {
    fnd::Data data; // the data block
    double presentationTime {0}; // seconds, of the first packet
    double outputDuration {0}; // seconds covered by the packets
    StreamBasicDescription format; // the track's stored format
    std::vector<PacketDescription> packetDescriptions; // where each packet lies in data

    FourCC formatID() const { return format.formatID; }
};

class AssetReader;

class AssetReaderTrackOutput {
public:
    // Hands out the track's samples as stored (the form with no output settings).
    static std::shared_ptr<AssetReaderTrackOutput> create(const AssetTrack& track);

    const AssetTrack& track() const { return m_track; }

    // The next buffer; none once the reader is not reading (not started, cancelled, failed) or the range
    // is read to its end, which completes the reader.
    std::optional<SampleBuffer> copyNextSampleBuffer();

private:
    friend class AssetReader;
    explicit AssetReaderTrackOutput(const AssetTrack& track);

    // Set when added to a reader; the rest is the reader's and changes under its lock.
    AssetTrack m_track;
    std::weak_ptr<AssetReader> m_reader;
    std::optional<AdtsFramer> m_adts;
    std::deque<MediaFile::Packet> m_queue; // packets read while another output of the reader was reading
    bool m_finished {false};
};

class AssetReader : public std::enable_shared_from_this<AssetReader> {
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // None when the asset is not readable.
    static std::shared_ptr<AssetReader> create(std::shared_ptr<Asset> asset);

    const std::shared_ptr<Asset>& asset() const { return m_asset; }

    // Before startReading; the whole asset unless set. Buffers start with the packet that holds the start
    // and end with the last packet that begins before the end.
    void setTimeRange(TimeRange range);
    TimeRange timeRange() const;

    // Before startReading, an output of one of the asset's tracks, not yet added to a reader.
    bool canAddOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) const;
    bool addOutput(std::shared_ptr<AssetReaderTrackOutput> output);

    // Opens the file and goes to the range's start. False (status failed) when that cannot be done or no
    // output was added; false without a change when the reader was started before.
    bool startReading();
    Status status() const { return m_status.load(); }
    // Stops reading: no buffer follows, the status becomes cancelled (a completed or failed reader keeps
    // its status). Waits for a buffer being copied on another thread.
    void cancelReading();

private:
    friend class AssetReaderTrackOutput;
    explicit AssetReader(std::shared_ptr<Asset> asset);
    std::optional<SampleBuffer> nextSampleBuffer(AssetReaderTrackOutput& output) RT_EXCLUDES(m_mutex);
    // With the lock: they change the output's reading state, which is the reader's.
    MediaFile::ReadStatus nextPacket(AssetReaderTrackOutput& output, MediaFile::Packet& packet)
        RT_REQUIRES(m_mutex);
    void appendPacket(AssetReaderTrackOutput& output, const MediaFile::Packet& packet, SampleBuffer& buffer)
        RT_REQUIRES(m_mutex);

    mutable fnd::Mutex m_mutex;
    const std::shared_ptr<Asset> m_asset;
    TimeRange m_timeRange RT_GUARDED_BY(m_mutex) {0, std::numeric_limits<double>::infinity()};
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> m_outputs RT_GUARDED_BY(m_mutex);
    std::unique_ptr<MediaFile> m_file RT_GUARDED_BY(m_mutex);
    std::atomic<Status> m_status {Status::Unknown};
};

} // namespace audio
