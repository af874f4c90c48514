#pragma once

// audio::AudioFileReader: reads an audio file's packets in order, the file source of a conversion. WAVE
// files are read here directly (linear PCM, float, A-law, µ-law), a packet being one frame; other
// containers through MediaFile, a packet being one compressed frame with its description.
//
// Easy to get wrong: a WAVE file whose data ends before the size its header gives is damaged (cut short
// while it was copied or written); reading reaches that point as an error, not as the end of the file.

#include "audio/AudioFormat.h"
#include "audio/ChannelLayout.h"
#include "audio/MediaFile.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace audio {

class AudioFileReader {
public:
    // None when the file is missing or is not an audio file whose first audio track can be read.
    static std::unique_ptr<AudioFileReader> open(const std::string& path);
    ~AudioFileReader();

    const StreamBasicDescription& dataFormat() const { return m_format; }
    // The largest packet in bytes.
    std::uint32_t packetSizeUpperBound() const { return m_packetSizeUpperBound; }
    std::optional<AudioChannelLayout> channelLayout() const { return m_layout; }
    const fnd::Data& magicCookie() const { return m_cookie; }

    enum class ReadResult { Ok, EndOfFile, Error };
    // Reads up to `packets` packets from packet `startPacket` into `buffer` (of `bytes` bytes); on return
    // `packets` and `bytes` say what was read. Descriptions are filled for formats of variable packet
    // size. EndOfFile: the read reached the end (what was read is valid). Packets are read in order: a
    // start other than the next packet is an error for a compressed file.
    ReadResult readPackets(std::int64_t startPacket, std::uint32_t& packets, std::uint8_t* buffer,
        std::size_t& bytes, PacketDescription* descriptions);

private:
    AudioFileReader() = default;
    bool openWave();
    bool openMedia();
    ReadResult readWave(std::int64_t start, std::uint32_t& packets, std::uint8_t* buffer, std::size_t& bytes);
    ReadResult readMedia(std::int64_t start, std::uint32_t& packets, std::uint8_t* buffer, std::size_t& bytes,
        PacketDescription* descriptions);

    std::string m_path;
    int m_fd {-1};
    StreamBasicDescription m_format;
    std::uint32_t m_packetSizeUpperBound {0};
    std::optional<AudioChannelLayout> m_layout;
    fnd::Data m_cookie;
    // WAVE
    std::uint64_t m_dataOffset {0};
    std::uint64_t m_dataBytes {0};
    // Other containers
    std::unique_ptr<MediaFile> m_media;
    int m_stream {-1};
    std::int64_t m_nextPacket {0};
    std::optional<MediaFile::Packet> m_held; // read but not yet handed out (it did not fit)
};

} // namespace audio
