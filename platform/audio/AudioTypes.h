#pragma once

// The vocabulary the application's streaming code speaks with the audio layer: status codes, the
// four-character names of properties and file types, and the small records that cross the interface
// (format-list entries, a queue's buffers, time stamps). The stream parser, the output queue and the audio
// session all answer in these terms, so a streamer can compare what one stage reports with another.

#include "audio/AudioFormat.h"

#include <cstdint>
#include <vector>

namespace audio {

// 0 for success; otherwise a four-character code naming the failure.
using OSStatus = std::int32_t;
inline constexpr OSStatus noErr = 0;

constexpr OSStatus statusCode(const char (&code)[5])
{
    return static_cast<OSStatus>(fourCC(code));
}

namespace status {
// The stream parser.
constexpr OSStatus UnsupportedFileType = statusCode("typ?");
constexpr OSStatus UnsupportedDataFormat = statusCode("fmt?");
constexpr OSStatus UnsupportedProperty = statusCode("pty?");
constexpr OSStatus InvalidPacketOffset = statusCode("pck?");
constexpr OSStatus InvalidFile = statusCode("dta?");
constexpr OSStatus NotOptimized = statusCode("optm");
constexpr OSStatus DataUnavailable = statusCode("more");
// The output queue.
constexpr OSStatus QueueStopped = statusCode("stop");
constexpr OSStatus InvalidBuffer = statusCode("bufr");
constexpr OSStatus BufferEmpty = statusCode("nope");
constexpr OSStatus InvalidParameter = statusCode("parm");
constexpr OSStatus Disposed = statusCode("disp");
constexpr OSStatus CodecUnavailable = statusCode("!dat");
constexpr OSStatus InvalidRunState = statusCode("!run");
// The audio session.
constexpr OSStatus AlreadyInitialized = statusCode("init");
constexpr OSStatus NotInitialized = statusCode("!ini");
} // namespace status

using PropertyID = std::uint32_t;

namespace property {
// Of the stream parser.
constexpr PropertyID ReadyToProducePackets = fourCC("redy");
constexpr PropertyID DataFormat = fourCC("dfmt");
constexpr PropertyID DataOffset = fourCC("doff");
constexpr PropertyID AudioDataByteCount = fourCC("bcnt");
constexpr PropertyID AudioDataPacketCount = fourCC("pcnt");
constexpr PropertyID FormatList = fourCC("flst");
constexpr PropertyID PacketSizeUpperBound = fourCC("pkub");
constexpr PropertyID MaximumPacketSize = fourCC("psze");
constexpr PropertyID MagicCookieData = fourCC("mgic");
// Of the output queue.
constexpr PropertyID IsRunning = fourCC("aqrn");
constexpr PropertyID QueueMagicCookie = fourCC("aqmc");
// Of the audio session.
constexpr PropertyID AudioCategory = fourCC("acat");
} // namespace property

namespace sessionCategory {
constexpr std::uint32_t AmbientSound = fourCC("ambi");
constexpr std::uint32_t SoloAmbientSound = fourCC("solo");
constexpr std::uint32_t MediaPlayback = fourCC("medi");
constexpr std::uint32_t RecordAudio = fourCC("reca");
constexpr std::uint32_t PlayAndRecord = fourCC("plar");
constexpr std::uint32_t AudioProcessing = fourCC("proc");
} // namespace sessionCategory

// File-type hints a streamer gives the parser; advisory, the parser reads the bytes first.
using FileTypeID = std::uint32_t;
namespace fileType {
constexpr FileTypeID MP3 = fourCC("MPG3");
constexpr FileTypeID WAVE = fourCC("WAVE");
constexpr FileTypeID AIFC = fourCC("AIFC");
constexpr FileTypeID AIFF = fourCC("AIFF");
constexpr FileTypeID M4A = fourCC("m4af");
constexpr FileTypeID MPEG4 = fourCC("mp4f");
constexpr FileTypeID CAF = fourCC("caff");
constexpr FileTypeID AAC_ADTS = fourCC("adts");
constexpr FileTypeID AC3 = fourCC("ac-3");
} // namespace fileType

// One entry of a stream's format list: richer layers (HE-AAC over its AAC core) come first.
struct FormatListItem {
    StreamBasicDescription asbd;
    std::uint32_t channelLayoutTag {0};
    friend bool operator==(const FormatListItem&, const FormatListItem&) = default;
};

// One buffer of an output queue. The queue allocates the bytes; the caller fills audioData up to
// audioDataBytesCapacity and says how many bytes hold audio in audioDataByteSize.
struct QueueBuffer {
    const std::uint32_t audioDataBytesCapacity;
    std::uint8_t* const audioData;
    std::uint32_t audioDataByteSize {0};

    QueueBuffer(std::uint32_t capacity, std::uint8_t* data)
        : audioDataBytesCapacity(capacity)
        , audioData(data)
    {
    }
};

struct AudioTimeStamp {
    double sampleTime {0}; // frames at the stream's own sample rate
    double hostTime {0}; // seconds on the clock of the sink that played them
};

} // namespace audio
