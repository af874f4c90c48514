#pragma once

// audio::FileStream: a push parser for audio arriving in pieces (the streamer's reads from its cache). Bytes
// go in through parseBytes in any sizes; what the parser learns comes out through two callbacks, called on
// the caller's thread from inside parseBytes: the property listener (format, data offset, byte count,
// format list, ready) and the packets proc (whole packets with their descriptions, or whole frames of a
// constant-rate format without). It reads MPEG audio (MP3, with ID3v2 tags skipped and Xing/Info/VBRI
// headers used), ADTS AAC (HE-AAC found by decoding the first frame), AC-3, WAVE, AIFF/AIFC and CAF; MPEG-4
// files need the whole file and are refused.
//
// The type hint is advisory: the bytes are read first (a streamer's hint comes from an address's extension,
// which for a service address says nothing), and the hint only orders the checks. After seek(), the next
// bytes come flagged as a discontinuity: a partial packet is dropped and the parser finds the next frame
// by its sync word and the header after it. Not thread-safe.

#include "audio/AudioTypes.h"

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace audio {

class FileStream {
public:
    using PropertyListener
        = std::function<void(FileStream& stream, PropertyID property, std::uint32_t& ioFlags)>;
    // descriptions is null for a constant-rate format; their offsets are from data.
    using PacketsProc = std::function<void(std::uint32_t numberBytes, std::uint32_t numberPackets,
        const std::uint8_t* data, const PacketDescription* descriptions)>;
    enum ParseFlags : std::uint32_t { Discontinuity = 1 };
    enum SeekFlags : std::uint32_t { OffsetIsEstimated = 1 };
    // The bytes searched for a first frame before the parser gives up on a stream.
    static constexpr std::size_t kMaxSyncSearch = 64 * 1024;
    // Packet sizes reported are never above this (every queue buffer is that large).
    static constexpr std::uint32_t kMaxPacketSizeBound = 64 * 1024;

    static OSStatus open(
        PropertyListener listener, PacketsProc packets, FileTypeID hint, std::unique_ptr<FileStream>& stream);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // InvalidFile when the bytes are not audio the parser reads, UnsupportedFileType for a container it
    // cannot stream, UnsupportedDataFormat for a codec it cannot frame.
    OSStatus parseBytes(std::uint32_t size, const std::uint8_t* data, std::uint32_t flags);
    // The byte offset (from the start of the audio data) of a packet. Exact for packets already parsed from
    // the start and for constant-rate formats; otherwise an estimate, flagged OffsetIsEstimated.
    OSStatus seek(std::int64_t packetOffset, std::int64_t& dataByteOffset, std::uint32_t& ioFlags);
    OSStatus close();

    // Properties; UnsupportedProperty while unknown or when the stream has none.
    OSStatus readyToProducePackets(bool& ready) const;
    OSStatus dataFormat(StreamBasicDescription& format) const;
    OSStatus dataOffset(std::int64_t& offset) const;
    OSStatus audioDataByteCount(std::uint64_t& count) const;
    OSStatus audioDataPacketCount(std::uint64_t& count) const;
    OSStatus formatList(std::vector<FormatListItem>& list) const;
    OSStatus packetSizeUpperBound(std::uint32_t& size) const;
    OSStatus maximumPacketSize(std::uint32_t& size) const;
    OSStatus magicCookie(fnd::Data& cookie) const;
    FileTypeID hint() const { return m_hint; }
    // What the bytes were found to be (0 until then).
    FileTypeID fileType() const { return m_fileType; }

private:
    enum class Kind { Unknown, Mpeg, Adts, Ac3, Wave, Aiff, Caf };
    struct Frame;

    FileStream() = default;
    OSStatus parse();
    OSStatus sniff(bool& wait);
    OSStatus walkChunks(bool& wait);
    OSStatus readWaveChunk(const char* id, const std::uint8_t* body, std::uint64_t size);
    OSStatus readAiffChunk(const char* id, const std::uint8_t* body, std::uint64_t size);
    OSStatus readCafChunk(const char* id, const std::uint8_t* body, std::uint64_t size);
    void beginData(std::int64_t dataStart, std::optional<std::uint64_t> byteCount);
    OSStatus parseFrames(bool& wait);
    OSStatus parseConstantRate(bool& wait);
    OSStatus parseTablePackets(bool& wait);
    std::optional<Frame> frameAt(std::size_t at) const;
    bool matchesStream(const Frame& frame) const;
    OSStatus lockOn(std::size_t at, const Frame& frame);
    void readVbrHeader(std::size_t at, const Frame& frame);
    void reportReady();
    void report(PropertyID property);
    void emitPacket(std::size_t at, std::uint32_t size, std::uint32_t frames);
    void flushPackets();
    void consume(std::size_t count);
    void resetAfterJump();

    PropertyListener m_listener;
    PacketsProc m_packetsProc;
    FileTypeID m_hint {0};
    FileTypeID m_fileType {0};
    Kind m_kind {Kind::Unknown};
    bool m_closed {false};

    // Bytes not yet used, and the stream position of the first (-1 when unknown after a jump).
    fnd::Data m_pending;
    std::size_t m_pendingStart {0}; // bytes of m_pending already used
    std::int64_t m_position {0};
    std::uint64_t m_skip {0}; // bytes still to drop (a tag or a chunk of no interest)
    std::size_t m_searched {0}; // bytes searched for a first frame

    // What the stream is.
    StreamBasicDescription m_format;
    std::vector<FormatListItem> m_formatList;
    fnd::Data m_cookie;
    std::int64_t m_dataOffset {-1};
    std::optional<std::uint64_t> m_byteCount;
    std::optional<std::uint64_t> m_packetCount;
    std::uint32_t m_packetBound {0};
    std::uint32_t m_maxPacket {0};
    bool m_ready {false};
    bool m_inData {false};
    std::optional<std::uint64_t> m_dataLeft; // audio bytes still to come in a container
    bool m_waveIsRiff {false};
    bool m_haveFormatChunk {false};
    std::vector<std::uint32_t> m_tablePacketSizes; // CAF packet table
    std::vector<std::uint32_t> m_tablePacketFrames;
    std::size_t m_tableNext {0};
    // MPEG audio: the Xing/VBRI table of contents.
    std::vector<std::uint8_t> m_toc;

    // Frame formats: locked on a stream of frames, and what a frame of it must match.
    bool m_locked {false};
    bool m_needsResync {false};
    int m_streamVersion {0};
    int m_streamLayer {0};
    int m_streamSampleRate {0};

    // Seeking: the offsets (from the data start) of the packets parsed since the start without a jump.
    std::vector<std::int64_t> m_packetOffsets;
    bool m_continuous {true};
    std::uint64_t m_packetBytesSeen {0};
    std::uint64_t m_packetsSeen {0};
    std::optional<std::int64_t> m_seekPosition; // where the bytes after the last seek start
    bool m_jumpPending {false}; // a seek or packets since the last jump: the next flagged bytes jump again

    // The packets of the current parseBytes call, handed over together.
    fnd::Data m_batch;
    std::vector<PacketDescription> m_batchPackets;
};

} // namespace audio
