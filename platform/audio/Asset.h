#pragma once

// audio::Asset: a timed media file named by an address, as the application's audio code sees it before
// reading it: whether it exists and can be played and read, its duration and its tracks. An address is a
// file address ("file:///var/mobile/Documents/a.m4r"), a path (a phone path or a host path), or a song of
// the device's music library ("ipod-library://item/item.mp3?id=1234", see MediaLibrary.h). An asset is
// made for any address; one that names no usable file simply is neither playable nor readable.
//
// The file is examined once, when the asset is made; an asset is immutable and may be shared by threads.

#include "audio/AudioFormat.h"
#include "audio/MediaFile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

struct TimeRange {
    double start {0}; // seconds
    double duration {0}; // seconds; infinity for "to the end"
    double end() const { return start + duration; }
};

struct AssetTrack {
    int trackID {0};
    int streamIndex {-1}; // the stream of the file that holds the track
    MediaType mediaType {MediaType::Other};
    StreamBasicDescription format; // as stored; formatID 0 for a codec the audio layer has no id for
    std::string codecName;
    TimeRange timeRange;
    double estimatedDataRate {0}; // bits per second; 0 when unknown
    bool decodable {false};
    fnd::Data magicCookie;
};

class Asset {
public:
    static std::shared_ptr<Asset> create(std::string address);

    // The phone or host path an address names (before the device root maps it): the path of a file
    // address (percent escapes decoded), the file of a library song, a path as it is. None for other
    // addresses and malformed ones.
    static std::optional<std::string> localPath(std::string_view address);

    const std::string& url() const { return m_url; }
    // The host path of the file; empty when the address names no local file.
    const std::string& hostPath() const { return m_hostPath; }

    bool exists() const { return m_exists; }
    // The file is a media file of a known container: an asset reader can be made over it.
    bool isReadable() const { return m_readable; }
    // It has an audio track that can be decoded.
    bool isPlayable() const { return m_playable; }
    // Seconds; 0 when unknown or unreadable.
    double duration() const { return m_duration; }

    const std::vector<AssetTrack>& tracks() const { return m_tracks; }
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;

private:
    Asset() = default;

    std::string m_url;
    std::string m_hostPath;
    bool m_exists {false};
    bool m_readable {false};
    bool m_playable {false};
    double m_duration {0};
    std::vector<AssetTrack> m_tracks;
};

} // namespace audio
