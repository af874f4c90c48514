#pragma once

// audio::AudioFileWriter: writes an audio file packet by packet, in one of two file types:
//   'm4af' AAC in an MPEG-4 container, through libavformat's "ipod" muxer (named, never guessed from the
//          file name: a ringtone's ".m4r" is not a name that muxer claims). The encoder's priming frames
//          become the container's edit list, so readers start at the first real sample;
//   'WAVE' linear PCM (integers of 8 to 32 bits, floats of 32 and 64; little-endian, interleaved),
//          A-law and µ-law, in a RIFF file written here.
//
// Easy to get wrong: nothing appears under the file's name until close() has written the whole file. It is
// written to a hidden temporary name beside it and renamed into place only when every write, the
// container's closing and the flush to disk succeeded; a failure, or a writer destroyed without close(),
// leaves no file behind (and an earlier file of that name as it was).
//
// An MPEG-4 file's packets are held until close(), because the container's edit list and setup bytes,
// which may be set until then, must be known before the first packet is muxed.

#include "audio/AudioTypes.h"
#include "audio/ChannelLayout.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace audio {

// Frames of an encoded stream: priming (encoder delay at the start), remainder (padding at the end) and the
// valid frames between them.
struct PacketTableInfo {
    std::int64_t validFrames {0};
    std::int32_t primingFrames {0};
    std::int32_t remainderFrames {0};
    friend bool operator==(const PacketTableInfo&, const PacketTableInfo&) = default;
};

class AudioFileWriter {
public:
    // None when the type cannot hold the format, or the temporary file cannot be made (a missing folder).
    // An existing file at the path stays until close() replaces it.
    static std::unique_ptr<AudioFileWriter> create(
        const std::string& path, FourCC fileType, const StreamBasicDescription& format);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    FourCC fileType() const { return m_fileType; }
    const StreamBasicDescription& dataFormat() const { return m_format; }

    // The codec's setup bytes (MPEG-4 only; the last one set is written).
    bool setMagicCookie(const fnd::Data& cookie);
    // MPEG-4 only; kept for the container.
    bool setChannelLayout(const AudioChannelLayout& layout);
    // MPEG-4 only: the valid frames are what was written less priming and remainder.
    bool isPacketTableInfoWritable() const { return m_fileType == fileType::M4A; }
    PacketTableInfo packetTableInfo() const;
    bool setPacketTableInfo(const PacketTableInfo& info);

    // Writes `count` packets, which must start at the next packet index. Descriptions are required for
    // formats of variable packet size. False when the packets are malformed or cannot be written.
    bool writePackets(const std::uint8_t* bytes, std::size_t byteCount, const PacketDescription* descriptions,
        std::int64_t startPacket, std::uint32_t count);
    std::int64_t packetCount() const { return m_packets; }

    // Finishes the file and gives it its name. False (and no file) when anything failed, then or before.
    bool close();

    struct Backend;

private:
    AudioFileWriter() = default;

    std::string m_path; // host path
    std::string m_temp;
    FourCC m_fileType {0};
    StreamBasicDescription m_format;
    std::unique_ptr<Backend> m_backend;
    std::int64_t m_packets {0};
    std::int64_t m_frames {0};
    PacketTableInfo m_table;
    bool m_failed {false};
    bool m_closed {false};
};

} // namespace audio
