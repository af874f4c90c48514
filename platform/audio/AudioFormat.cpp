/*
 * Builds stream descriptions for uncompressed and companded audio, where a packet is one frame,
 * and turns format ids into readable text.
 */
#include "audio/AudioFormat.h"

namespace audio {

std::string fourCCText(FourCC code)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first, so 0x61632d33 reads "ac-3". Where char is signed, bytes
        // from 0x80 up turn negative and fail the lower bound.
        const auto c = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
        if (c >= 0x20 && c < 0x7f)
            text[static_cast<std::size_t>(i)] = c;
    }
    return text;
}

StreamBasicDescription linearPCM(
    double sampleRate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags)
{
    StreamBasicDescription d;
    d.sampleRate = sampleRate;
    d.formatID = format::LinearPCM;
    // Flags outside these three, IsNonInterleaved among them, are dropped.
    d.formatFlags = formatFlag::IsPacked
        | (flags & (formatFlag::IsFloat | formatFlag::IsBigEndian | formatFlag::IsSignedInteger));
    d.channelsPerFrame = channels;
    // 20 bits become 24, so a stereo frame takes 6 bytes.
    d.bitsPerChannel = (bits + 7) / 8 * 8;
    d.bytesPerFrame = d.bitsPerChannel / 8 * channels;
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    return d;
}

StreamBasicDescription linearPCM16(double sampleRate, std::uint32_t channels)
{
    return linearPCM(sampleRate, channels, 16, formatFlag::IsSignedInteger);
}

StreamBasicDescription companded(FourCC id, double sampleRate, std::uint32_t channels)
{
    StreamBasicDescription d;
    d.sampleRate = sampleRate;
    d.formatID = id;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 8;
    d.bytesPerFrame = channels;
    d.bytesPerPacket = channels;
    d.framesPerPacket = 1;
    return d;
}

} // namespace audio
