#pragma once

// audio::CompositionReader and audio::AudioMixOutput: read a composition's audio tracks mixed down through
// an audio mix, one sample buffer of linear PCM at a time. Each source is decoded, converted to the mix's
// rate and channels, weighted by its track's volume curve sample by sample and summed; the sum is written
// as 16-bit samples that saturate at full scale, never wrapping around.
//
// The decoded format (the form with no output settings) is fixed: interleaved, packed, little-endian
// 16-bit signed integers, at the sample rate of the first source of the output's tracks, with the most
// channels of any source, at most 2 (44100 Hz stereo when there is no source at all). Buffers hold 8192
// frames, the last one what remains.
//
// Like the asset reader, a reader is used once: add the output, start reading (which opens every source,
// and fails when one cannot be opened or decoded), copy buffers until none comes. A source that fails
// while it is read fails the reader: status() then says failed, not completed. Setting up belongs to one
// thread; copying, status and cancelReading may then come from any thread.

#include "audio/AssetReader.h"
#include "audio/AudioMix.h"
#include "audio/Composition.h"
#include "foundation/ThreadSafety.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace audio {

inline constexpr int kMixBufferFrames = 8192;

class CompositionReader;

class AudioMixOutput {
public:
    // Mixes the given tracks of the reader's composition (no output settings: decoded linear PCM).
    static std::shared_ptr<AudioMixOutput> create(
        std::vector<std::shared_ptr<const CompositionTrack>> audioTracks);

    // Before reading starts; without a mix every track plays at volume 1.
    void setAudioMix(std::shared_ptr<const AudioMix> mix) { m_audioMix = std::move(mix); }
    const std::shared_ptr<const AudioMix>& audioMix() const { return m_audioMix; }
    const std::vector<std::shared_ptr<const CompositionTrack>>& audioTracks() const { return m_tracks; }

    // The next buffer; none once the reader is not reading (not started, cancelled, failed) or the time
    // range is read to its end, which completes the reader.
    std::optional<SampleBuffer> copyNextSampleBuffer();

private:
    friend class CompositionReader;
    explicit AudioMixOutput(std::vector<std::shared_ptr<const CompositionTrack>> tracks)
        : m_tracks(std::move(tracks))
    {
    }

    std::vector<std::shared_ptr<const CompositionTrack>> m_tracks;
    std::shared_ptr<const AudioMix> m_audioMix;
    std::weak_ptr<CompositionReader> m_reader;
};

class CompositionReader : public std::enable_shared_from_this<CompositionReader> {
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // None for no composition.
    static std::shared_ptr<CompositionReader> create(std::shared_ptr<const Composition> asset);
    ~CompositionReader();

    const std::shared_ptr<const Composition>& asset() const { return m_asset; }

    // Before startReading; the whole composition unless set. A range that cannot be placed is refused.
    bool setTimeRange(MediaTimeRange range);

    // One output, before startReading.
    bool canAddOutput(const std::shared_ptr<AudioMixOutput>& output) const;
    bool addOutput(std::shared_ptr<AudioMixOutput> output);

    bool startReading();
    Status status() const { return m_status.load(); }
    // Stops reading: no buffer follows and the status becomes cancelled (a completed or failed reader keeps
    // its status). Waits for a buffer being made on another thread.
    void cancelReading();

    // The decoded format; known once reading has started.
    StreamBasicDescription outputFormat() const;

private:
    friend class AudioMixOutput;
    struct Mixdown;
    explicit CompositionReader(std::shared_ptr<const Composition> asset);
    std::optional<SampleBuffer> nextSampleBuffer();

    const std::shared_ptr<const Composition> m_asset;
    mutable fnd::Mutex m_mutex;
    std::optional<MediaTimeRange> m_timeRange RT_GUARDED_BY(m_mutex);
    std::shared_ptr<AudioMixOutput> m_output RT_GUARDED_BY(m_mutex);
    std::unique_ptr<Mixdown> m_mixdown RT_GUARDED_BY(m_mutex);
    StreamBasicDescription m_format RT_GUARDED_BY(m_mutex);
    std::atomic<Status> m_status {Status::Unknown};
};

} // namespace audio
