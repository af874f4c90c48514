/*
 * Builds the time line that a reader later mixes: tracks hold checked lists of segments, and a
 * composition hands out tracks with unique ids. Tracks stay shared with the caller and editable
 * until copy() clones them into a separate composition. Durations are taken from the segments on
 * request, so no stored total can go stale.
 */
#include "audio/Composition.h"

#include <algorithm>
#include <cmath>

namespace audio {

CompositionTrackSegment CompositionTrackSegment::emptySegment(MediaTimeRange target)
{
    CompositionTrackSegment segment;
    segment.target = target;
    return segment;
}

CompositionTrackSegment CompositionTrackSegment::withURL(
    std::string url, int sourceTrackID, MediaTimeRange source, MediaTimeRange target)
{
    CompositionTrackSegment segment;
    segment.url = std::move(url);
    segment.sourceTrackID = sourceTrackID;
    segment.source = source;
    segment.target = target;
    return segment;
}

SegmentError CompositionTrack::setSegments(std::vector<CompositionTrackSegment> segments)
{
    // Each segment is checked in order and the first problem decides the error. With targets 0-2
    // s, 2-5 s and 6-7 s, the third gives NotContiguous, because 5 is not 6. The first segment has
    // no predecessor, so its start may be later than zero.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        // An empty segment's source is left invalid on purpose, so only its target is checked.
        if (!s.target.isPlaceable() || (!s.isEmpty() && !s.source.isPlaceable()))
            return SegmentError::InvalidTime;
        if (!s.isEmpty() && s.source.duration != s.target.duration)
            return SegmentError::LengthMismatch;
        if (i > 0 && segments[i - 1].target.end() != s.target.start)
            return SegmentError::NotContiguous;
    }
    // Reached only when the whole list has passed, which is what keeps the earlier segments on an
    // error.
    m_segments = std::move(segments);
    return SegmentError::None;
}

MediaTime CompositionTrack::duration() const
{
    return m_segments.empty() ? MediaTime::zero() : m_segments.back().target.end();
}

std::shared_ptr<Composition> Composition::create()
{
    return std::shared_ptr<Composition>(new Composition);
}

std::shared_ptr<CompositionTrack> Composition::addMutableTrack(MediaType type, int preferredTrackID)
{
    const auto taken = [&](int id) {
        return std::any_of(
            m_tracks.begin(), m_tracks.end(), [id](const auto& t) { return t->trackID() == id; });
    };
    int id = preferredTrackID;
    // Negative ids count as unset too. With 1 and 3 taken, asking for 3 gives 2, the lowest free
    // id.
    if (id <= kInvalidTrackID || taken(id)) {
        id = 1;
        while (taken(id))
            ++id;
    }
    auto track = std::shared_ptr<CompositionTrack>(new CompositionTrack(id, type));
    m_tracks.push_back(track);
    return track;
}

std::vector<std::shared_ptr<const CompositionTrack>> Composition::tracksWithMediaType(MediaType type) const
{
    std::vector<std::shared_ptr<const CompositionTrack>> found;
    for (const auto& t : m_tracks) {
        if (t->mediaType() == type)
            found.push_back(t);
    }
    return found;
}

MediaTime Composition::duration() const
{
    MediaTime longest = MediaTime::zero();
    for (const auto& t : m_tracks)
        longest = max(longest, t->duration());
    return longest;
}

std::shared_ptr<const Composition> Composition::copy() const
{
    auto frozen = std::shared_ptr<Composition>(new Composition);
    for (const auto& t : m_tracks)
        frozen->m_tracks.push_back(std::shared_ptr<CompositionTrack>(new CompositionTrack(*t)));
    // Cloning each track matters: sharing the pointers would let a holder of the original track
    // change the frozen copy through setSegments().
    return frozen;
}

MediaTime assetDuration(const Asset& asset)
{
    if (!asset.isReadable())
        return MediaTime::invalid();
    for (const auto& track : asset.tracks()) {
        // The bounds keep the rounded rate at 1 or more and well inside 32 bits. An audio track
        // outside them is passed over and the next one is tried.
        if (track.mediaType == MediaType::Audio && track.format.sampleRate >= 1
            && track.format.sampleRate <= 1e6) {
            const auto rate = static_cast<std::int32_t>(std::lround(track.format.sampleRate));
            return MediaTime::fromSeconds(asset.duration(), rate);
        }
    }
    return MediaTime::fromSeconds(asset.duration(), 1000);
}

} // namespace audio
