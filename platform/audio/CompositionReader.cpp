/*
 * Mixes a composition's audio tracks into blocks of 16-bit PCM, read strictly forward.
 * startReading() opens all sources, settles one rate and channel count, and builds a Mixdown with
 * a decoding SegmentSource for each audible segment. Each request through AudioMixOutput then
 * clears a float block, lets the sources add their weighted frames, and converts the sum. The
 * reader's mutex covers a whole block, and its status leaves Unknown once, after which the range
 * and output are fixed.
 */
#include "audio/CompositionReader.h"

#include "audio/Decoder.h"
#include "audio/MediaFile.h"
#include "audio/Pcm.h"
#include "foundation/Files.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr int kFallbackRate = 44100;
constexpr int kMaxChannels = 2;
// Decoding starts this far before a source part that does not begin at the file's start, so that the
// decoder has settled (a whole AAC frame of overlap, and more) when the part begins.
constexpr double kPreroll = 0.1;

struct OpenedSource {
    std::unique_ptr<MediaFile> file;
    int stream {-1};
    int sampleRate {0};
    int channels {0};
};

// The segment's source file and its track; none when either is missing.
std::optional<OpenedSource> openSource(const CompositionTrackSegment& segment)
{
    const auto path = Asset::localPath(segment.url);
    if (!path)
        return std::nullopt;
    OpenedSource opened;
    opened.file = MediaFile::open(fnd::files::resolve(*path));
    if (!opened.file)
        return std::nullopt;
    // The segment names a track id, not a stream index, so both are compared here and the index is
    // kept for reading packets. A matching track that cannot be decoded counts as missing.
    for (const auto& s : opened.file->streams()) {
        if (s.type == MediaType::Audio && s.trackID == segment.sourceTrackID && s.decodable) {
            opened.stream = s.index;
            opened.sampleRate = static_cast<int>(std::lround(s.format.sampleRate));
            opened.channels = static_cast<int>(s.format.channelsPerFrame);
            return opened;
        }
    }
    return std::nullopt;
}

// One source segment of a track, decoded on demand as the time line is read forward.
class SegmentSource {
public:
    // Takes over the opened file. The decoder is asked for the mix's own rate and channel count,
    // so mixInto() can add samples one to one. Gives null when the decoder cannot be made or the
    // seek fails.
    static std::unique_ptr<SegmentSource> create(
        const CompositionTrackSegment& segment, OpenedSource opened, int rate, int channels)
    {
        const auto* parameters = opened.file->codecParameters(opened.stream);
        auto decoder = parameters ? Decoder::create(*parameters, {rate, channels}) : nullptr;
        if (!decoder)
            return nullptr;
        std::unique_ptr<SegmentSource> source(new SegmentSource);
        source->m_file = std::move(opened.file);
        source->m_stream = opened.stream;
        source->m_decoder = std::move(decoder);
        source->m_rate = rate;
        source->m_channels = channels;
        // Start and end round the same way, so neighbouring segments neither overlap nor leave a
        // gap. A shared boundary at frame 22050.4 becomes 22051 for both: the first ends before
        // that frame and the second begins with it.
        source->m_targetFirst = segment.target.start.frames(rate, MediaTime::Rounding::Up);
        source->m_targetEnd = segment.target.end().frames(rate, MediaTime::Rounding::Up);
        source->m_sourceFirst = segment.source.start.frames(rate, MediaTime::Rounding::Nearest);
        // A part starting at 2.0 s seeks to about 1.9 s. One starting at 0.05 s gives a negative
        // time, so the file is read from its beginning without a seek.
        const double seekTo = segment.source.start.seconds() - kPreroll;
        if (seekTo > 0 && !source->m_file->seek(source->m_stream, seekTo))
            return nullptr;
        source->m_seekFrame = seekTo > 0 ? static_cast<std::int64_t>(std::floor(seekTo * rate)) : 0;
        return source;
    }

    // Adds frames [first, first + count) of the time line, each weighted by its gain, into mix.
    bool mixInto(std::int64_t first, int count, const float* gains, float* mix)
    {
        const std::int64_t lo = std::max(first, m_targetFirst);
        const std::int64_t hi = std::min(first + count, m_targetEnd);
        // A segment outside the block succeeds without decoding anything.
        if (lo >= hi)
            return true;
        const std::int64_t sourceLo = m_sourceFirst + (lo - m_targetFirst);
        const std::int64_t sourceHi = sourceLo + (hi - lo);
        if (!fillTo(sourceHi))
            return false;
        const std::int64_t available = bufferedEnd();
        for (std::int64_t n = lo; n < hi; ++n) {
            const std::int64_t s = sourceLo + (n - lo);
            // Frames the decoder did not supply, before its first one or past the end of the file,
            // add nothing and so stay silent instead of failing the mix.
            if (s < m_fifoStart || s >= available)
                continue;
            const float gain = gains[n - first];
            const float* frame
                = m_fifo.data() + (m_head + static_cast<std::size_t>(s - m_fifoStart)) * m_channels;
            float* target = mix + (n - first) * m_channels;
            // Adding instead of assigning is what lets several tracks sound together in one block.
            for (int c = 0; c < m_channels; ++c)
                target[c] += frame[c] * gain;
        }
        // Consumed frames are given up here, so later calls must not go back in time.
        drop(sourceHi);
        return true;
    }

private:
    SegmentSource() = default;

    std::int64_t bufferedEnd() const
    {
        // The end is exclusive. In stereo, 4000 floats are 2000 frames; with m_head at 500 and
        // m_fifoStart at 10500, the end is 12000.
        return m_fifoStart + static_cast<std::int64_t>(m_fifo.size() / m_channels - m_head);
    }

    bool fillTo(std::int64_t sourceEnd)
    {
        // Until the first frames are placed, m_fifoStart means nothing, so the loop goes on
        // regardless of bufferedEnd(). It may also stop early at the end of the file, leaving
        // fewer frames than asked.
        while (!m_ended && (!m_anchored || bufferedEnd() < sourceEnd)) {
            MediaFile::Packet packet;
            const auto status = m_file->readPacket(packet);
            m_fresh.clear();
            if (status == MediaFile::ReadStatus::Error)
                return false;
            if (status == MediaFile::ReadStatus::End) {
                // The decoder may still hold frames after the last packet. They fall through to
                // the append below, and m_ended then ends the loop.
                if (!m_decoder->drain(m_fresh))
                    return false;
                m_ended = true;
            } else if (packet.stream != m_stream) {
                continue;
            } else if (!m_decoder->decode(packet.bytes.data(), packet.bytes.size(), m_fresh, packet.time)) {
                return false;
            }
            if (m_fresh.empty())
                continue;
            if (!m_anchored) {
                // A seek need not land exactly where asked, so the decoder's own first time fixes
                // the position. At 44100 Hz, 1.88 s becomes frame 82908, and a part starting at
                // 2.0 s begins 5292 frames into the buffer. Without a known time, the frame of the
                // requested seek is assumed.
                const double first = m_decoder->firstFrameTime();
                m_fifoStart = std::isnan(first) ? m_seekFrame : std::llround(first * m_rate);
                m_anchored = true;
            }
            m_fifo.insert(m_fifo.end(), m_fresh.begin(), m_fresh.end());
        }
        return true;
    }

    // Frames before `sourceFrame` are not needed again.
    void drop(std::int64_t sourceFrame)
    {
        // Limited to what is buffered, so m_head cannot run past the data when the source ended
        // early. The first drop also discards the preroll.
        const std::int64_t surplus = std::min(sourceFrame, bufferedEnd()) - m_fifoStart;
        if (surplus <= 0)
            return;
        m_head += static_cast<std::size_t>(surplus);
        m_fifoStart += surplus;
        // The vector is compacted only once more than half is used up, which avoids shifting the
        // samples on every block. Of 1000 frames, a head at 500 leaves it alone and one at 600
        // erases.
        if (m_head * m_channels * 2 > m_fifo.size()) {
            m_fifo.erase(m_fifo.begin(), m_fifo.begin() + static_cast<std::ptrdiff_t>(m_head * m_channels));
            m_head = 0;
        }
    }

    std::unique_ptr<MediaFile> m_file;
    int m_stream {-1};
    std::unique_ptr<Decoder> m_decoder;
    int m_rate {0};
    int m_channels {0};
    std::int64_t m_targetFirst {0}; // time-line frames the segment covers: [first, end)
    std::int64_t m_targetEnd {0};
    std::int64_t m_sourceFirst {0}; // the source frame (at the mix's rate) played at m_targetFirst
    // Stands in as the first frame's position when the decoder reports no time.
    std::int64_t m_seekFrame {0};
    std::vector<float> m_fifo; // decoded frames; the one at m_head is source frame m_fifoStart
    // Output of the latest decode or drain, kept as a member so its storage is reused.
    std::vector<float> m_fresh;
    std::size_t m_head {0};
    std::int64_t m_fifoStart {0};
    bool m_anchored {false};
    bool m_ended {false};
};

} // namespace

// Everything a running read needs. It is dropped on completion, failure or cancellation, which
// closes the source files without waiting for the reader to go.
struct CompositionReader::Mixdown {
    struct Track {
        VolumeCurve curve;
        std::vector<std::unique_ptr<SegmentSource>> sources;
    };
    // These defaults remain when nothing audible is opened, so a purely silent composition still
    // has a format.
    int rate {kFallbackRate};
    int channels {kMaxChannels};
    // Next and end are time-line frames at the mix's rate; end is exclusive.
    std::int64_t next {0};
    std::int64_t end {0};
    std::vector<Track> tracks;
    std::vector<float> mix;
    std::vector<float> gains;
};

// AudioMixOutput

std::shared_ptr<AudioMixOutput> AudioMixOutput::create(
    std::vector<std::shared_ptr<const CompositionTrack>> audioTracks)
{
    // startReading() dereferences each track unchecked, so nulls are removed here.
    std::erase(audioTracks, nullptr);
    return std::shared_ptr<AudioMixOutput>(new AudioMixOutput(std::move(audioTracks)));
}

std::optional<SampleBuffer> AudioMixOutput::copyNextSampleBuffer()
{
    // The output does not own its reader. Locking keeps the reader alive for this call, and once
    // it is gone there are no more buffers.
    const auto reader = m_reader.lock();
    if (!reader)
        return std::nullopt;
    return reader->nextSampleBuffer();
}

// CompositionReader

std::shared_ptr<CompositionReader> CompositionReader::create(std::shared_ptr<const Composition> asset)
{
    if (!asset)
        return nullptr;
    return std::shared_ptr<CompositionReader>(new CompositionReader(std::move(asset)));
}

CompositionReader::CompositionReader(std::shared_ptr<const Composition> asset)
    : m_asset(std::move(asset))
{
}

CompositionReader::~CompositionReader() = default;

bool CompositionReader::setTimeRange(MediaTimeRange range)
{
    fnd::LockGuard guard(m_mutex);
    // The range is not cut to the composition's length; whatever lies beyond the last segment is
    // read as silence.
    if (m_status.load() != Status::Unknown || !range.isPlaceable())
        return false;
    m_timeRange = range;
    return true;
}

bool CompositionReader::canAddOutput(const std::shared_ptr<AudioMixOutput>& output) const
{
    // An output belongs to one reader at a time, but is free again once that reader is destroyed.
    // No lock is taken here, because addOutput() calls this with m_mutex held.
    return output && output->m_reader.expired() && m_status.load() == Status::Unknown;
}

bool CompositionReader::addOutput(std::shared_ptr<AudioMixOutput> output)
{
    fnd::LockGuard guard(m_mutex);
    if (!canAddOutput(output) || m_output)
        return false;
    output->m_reader = weak_from_this();
    m_output = std::move(output);
    return true;
}

bool CompositionReader::startReading()
{
    fnd::LockGuard guard(m_mutex);
    if (m_status.load() != Status::Unknown)
        return false;
    // Failed is final: a later startReading() is refused because the status is no longer Unknown.
    const auto fail = [&] {
        m_mutex.assertHeld();
        m_mixdown.reset();
        m_status = Status::Failed;
        return false;
    };
    if (!m_output)
        return fail();

    // Every source is opened first: the first one's rate and the most channels make the format.
    struct Pending {
        std::size_t track;
        const CompositionTrackSegment* segment;
        OpenedSource opened;
    };
    std::vector<Pending> pending;
    const auto& tracks = m_output->m_tracks;
    int rate = 0, channels = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        for (const auto& segment : tracks[t]->segments()) {
            // Silence and zero-length parts need no source, so their files are not opened and
            // cannot make the start fail.
            if (segment.isEmpty() || segment.target.duration == MediaTime::zero())
                continue;
            auto opened = openSource(segment);
            if (!opened)
                return fail();
            // The first audible segment in track order sets the rate; all others are decoded to
            // it.
            if (rate == 0)
                rate = opened->sampleRate;
            channels = std::max(channels, opened->channels);
            pending.push_back({t, &segment, std::move(*opened)});
        }
    }
    auto mixdown = std::make_unique<Mixdown>();
    if (rate > 0) {
        mixdown->rate = rate;
        // A mono and a stereo source give 2 channels, mono sources alone give 1, and a six-channel
        // source is brought down to 2.
        mixdown->channels = std::clamp(channels, 1, kMaxChannels);
    }
    mixdown->tracks.resize(tracks.size());
    const auto& mix = m_output->m_audioMix;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // Curves are built for the mix's rate, so this has to follow the choice of rate. A track
        // without parameters keeps the default curve.
        if (const auto parameters = mix ? mix->parametersForTrack(tracks[t]->trackID()) : nullptr)
            mixdown->tracks[t].curve = VolumeCurve(*parameters, mixdown->rate);
    }
    // Decoders are made in a second pass because they need the final rate and channel count, known
    // only after every file was opened.
    for (auto& p : pending) {
        auto source
            = SegmentSource::create(*p.segment, std::move(p.opened), mixdown->rate, mixdown->channels);
        if (!source)
            return fail();
        mixdown->tracks[p.track].sources.push_back(std::move(source));
    }

    const MediaTimeRange range
        = m_timeRange.value_or(MediaTimeRange {MediaTime::zero(), m_asset->duration()});
    // Rounded up like the segments' targets, so the range and the segments agree on which frame a
    // time falls.
    mixdown->next = range.start.frames(mixdown->rate, MediaTime::Rounding::Up);
    mixdown->end = range.end().frames(mixdown->rate, MediaTime::Rounding::Up);
    mixdown->mix.resize(static_cast<std::size_t>(kMixBufferFrames) * mixdown->channels);
    mixdown->gains.resize(kMixBufferFrames);
    m_format = linearPCM16(mixdown->rate, static_cast<std::uint32_t>(mixdown->channels));
    m_mixdown = std::move(mixdown);
    m_status = Status::Reading;
    return true;
}

void CompositionReader::cancelReading()
{
    fnd::LockGuard guard(m_mutex);
    const Status status = m_status.load();
    // A reader cancelled before it starts can no longer start, while Completed and Failed are
    // kept. The lock makes this wait for a block being mixed.
    if (status == Status::Reading || status == Status::Unknown) {
        m_status = Status::Cancelled;
        m_mixdown.reset();
    }
}

StreamBasicDescription CompositionReader::outputFormat() const
{
    fnd::LockGuard guard(m_mutex);
    return m_format;
}

std::optional<SampleBuffer> CompositionReader::nextSampleBuffer()
{
    fnd::LockGuard guard(m_mutex);
    if (m_status.load() != Status::Reading || !m_mixdown)
        return std::nullopt;
    Mixdown& m = *m_mixdown;
    // Completed is set by the request after the last buffer, not together with it.
    if (m.next >= m.end) {
        m_mixdown.reset();
        m_status = Status::Completed;
        return std::nullopt;
    }
    // The last block may be shorter: with 100 frames left, and kMixBufferFrames above that, count
    // is 100.
    const int count = static_cast<int>(std::min<std::int64_t>(kMixBufferFrames, m.end - m.next));
    const std::size_t samples = static_cast<std::size_t>(count) * m.channels;
    std::fill(m.mix.begin(), m.mix.begin() + static_cast<std::ptrdiff_t>(samples), 0.0f);
    for (auto& track : m.tracks) {
        if (track.sources.empty())
            continue;
        // One set of gains serves all segments of the track, since they are indexed by time-line
        // frame.
        track.curve.gains(m.next, std::span<float>(m.gains.data(), static_cast<std::size_t>(count)));
        for (auto& source : track.sources) {
            // A failing source ends the whole read, and the partly mixed block is discarded.
            if (!source->mixInto(m.next, count, m.gains.data(), m.mix.data())) {
                m_mixdown.reset();
                m_status = Status::Failed;
                return std::nullopt;
            }
        }
    }

    SampleBuffer buffer;
    buffer.format = m_format;
    buffer.data.resize(samples * 2);
    toInt16LE(m.mix.data(), samples, buffer.data.data());
    // Computed from the frame number instead of adding up durations, so rounding errors do not
    // build up: frame 44100 at 44100 Hz is exactly 1 s.
    buffer.presentationTime = static_cast<double>(m.next) / m.rate;
    buffer.outputDuration = static_cast<double>(count) / m.rate;
    m.next += count;
    return buffer;
}

} // namespace audio
