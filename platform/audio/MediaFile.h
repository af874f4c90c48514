#pragma once

// audio::MediaFile: one open media file on libavformat, the demuxer that the asset reader, the decoder,
// the whole-file player and the converter share. It describes the file's streams in the audio layer's own
// terms (format ids, stream descriptions, seconds) and hands out packets as they are stored.
//
// Easy to get wrong: libavformat takes any text as an address and would follow network protocols and
// playlists named inside a file; a MediaFile opens host paths only, through the file protocol, with a list
// of the audio containers it may probe. It is not thread-safe: its owner serialises calls.

#include "audio/AudioFormat.h"
#include "foundation/Value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;
struct AVIOContext;

namespace audio {

enum class MediaType { Audio, Video, Other };

class MediaFile {
public:
    struct Stream {
        int index {-1};
        int trackID {0}; // the container's track id where it has one, else index + 1
        MediaType type {MediaType::Other};
        std::string codecName; // libavcodec's short name ("mp3", "aac", "ac3"); empty when unknown
        StreamBasicDescription format; // formatID 0 when the codec has no id of ours
        double startTime {0}; // seconds
        double duration {0}; // seconds; 0 when unknown
        std::int64_t bitRate {0}; // bits per second; 0 when unknown
        bool decodable {false}; // libavcodec has a decoder for it
        fnd::Data magicCookie; // the codec's setup bytes (an AAC AudioSpecificConfig); empty when none
    };

    struct Packet {
        int stream {-1};
        fnd::Data bytes;
        double time {0}; // presentation time in seconds (decode time when the file gives none)
        double duration {0}; // seconds; 0 when unknown
        std::int64_t position {-1}; // byte offset in the file; -1 when unknown
    };

    enum class ReadStatus { Packet, End, Error };

    // None when the file is missing, is not a regular file (a FIFO or a device is never opened), or is not
    // a media file of a known container.
    static std::unique_ptr<MediaFile> open(const std::string& hostPath);
    // The same over bytes in memory (a whole file read at once); path() is then empty.
    static std::unique_ptr<MediaFile> openData(std::shared_ptr<const fnd::Data> bytes);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    const std::string& path() const { return m_path; }
    // libavformat's name of the container ("mp3", "mov,mp4,m4a,3gp,3g2,mj2").
    std::string containerName() const;
    // Seconds; the longest stream where the container gives no total, 0 when unknown.
    double duration() const { return m_duration; }
    const std::vector<Stream>& streams() const { return m_streams; }
    // Index of the first stream of that type, -1 when there is none.
    int firstStream(MediaType type) const;

    // The next packet of any stream, in file order.
    ReadStatus readPacket(Packet& packet);
    // Positions the file so that the next packet of the stream is the one whose time span holds the time;
    // a time at or before the stream's first packet rewinds to the very first packet (encoder priming
    // packets included). Packets of other streams read on the way are dropped.
    bool seek(int stream, double seconds);
    // Back to the first packet of the file.
    bool rewind();

    // For a decoder built on this file; valid while the file is open.
    const AVCodecParameters* codecParameters(int stream) const;

private:
    MediaFile() = default;
    bool load();
    ReadStatus readFromFile(Packet& packet);

    struct Memory;

    std::string m_path;
    std::unique_ptr<Memory> m_memory; // the bytes of a file opened from memory, and the read position
    AVIOContext* m_io {nullptr};
    AVFormatContext* m_context {nullptr};
    std::vector<Stream> m_streams;
    double m_duration {0};
    std::deque<Packet> m_pending; // read ahead while seeking, handed out before the file's next packet
};

} // namespace audio
