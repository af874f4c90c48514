#pragma once

// audio::Composition: audio files laid on one time line. Each track is a list of segments that follow one
// another without gap or overlap: an empty segment (silence) or a part of a source file's track placed at
// a target range. A composition is built on one thread; what readers and players use is a frozen copy
// (copy()), which may be shared by threads.
//
// Easy to get wrong: segments are checked when they are set. An invalid or negative time, a source part of
// another length than its place (there is no stretching), or segments that do not follow one another are
// refused with an error and leave the track as it was.

#include "audio/Asset.h"
#include "audio/MediaTime.h"

#include <memory>
#include <string>
#include <vector>

namespace audio {

inline constexpr int kInvalidTrackID = 0;

struct CompositionTrackSegment {
    // Silence over the target range.
    static CompositionTrackSegment emptySegment(MediaTimeRange target);
    // The source file's track (by its track id) over the source range, played over the target range.
    static CompositionTrackSegment withURL(
        std::string url, int sourceTrackID, MediaTimeRange source, MediaTimeRange target);

    bool isEmpty() const { return url.empty(); }

    std::string url;
    int sourceTrackID {kInvalidTrackID};
    MediaTimeRange source; // invalid for an empty segment
    MediaTimeRange target;
};

enum class SegmentError {
    None,
    InvalidTime, // a time not set, not numeric or negative
    LengthMismatch, // a source part of another length than its place
    NotContiguous, // a segment that does not start where the one before ends
};

class CompositionTrack {
public:
    int trackID() const { return m_trackID; }
    MediaType mediaType() const { return m_mediaType; }
    const std::vector<CompositionTrackSegment>& segments() const { return m_segments; }
    // Replaces the segments; on an error the track keeps its earlier segments.
    SegmentError setSegments(std::vector<CompositionTrackSegment> segments);
    // The end of the last segment; zero without segments.
    MediaTime duration() const;

private:
    friend class Composition;
    CompositionTrack(int trackID, MediaType type)
        : m_trackID(trackID)
        , m_mediaType(type)
    {
    }

    int m_trackID;
    MediaType m_mediaType;
    std::vector<CompositionTrackSegment> m_segments;
};

class Composition {
public:
    static std::shared_ptr<Composition> create();

    // A new empty track. With kInvalidTrackID, or an id already taken, the composition picks the next
    // free id (from 1).
    std::shared_ptr<CompositionTrack> addMutableTrack(MediaType type, int preferredTrackID = kInvalidTrackID);
    const std::vector<std::shared_ptr<CompositionTrack>>& tracks() const { return m_tracks; }
    std::vector<std::shared_ptr<const CompositionTrack>> tracksWithMediaType(MediaType type) const;
    // The latest end of any track.
    MediaTime duration() const;

    // A deep copy that no one can change.
    std::shared_ptr<const Composition> copy() const;

private:
    Composition() = default;

    std::vector<std::shared_ptr<CompositionTrack>> m_tracks;
};

// An asset's duration as a media time, in the timescale of its first audio track's sample rate (exact for
// linear PCM), or of milliseconds when it has none. Invalid when the asset is not readable.
MediaTime assetDuration(const Asset& asset);

} // namespace audio
