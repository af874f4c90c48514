/*
 * Translates between the bytes of WAVE and a StreamBasicDescription. Reading takes the fields of a
 * format chunk, builds a description from the tag and accepts it only if its packet size agrees
 * with the chunk's block size. Writing goes the other way: tagFor decides whether and how a
 * description can be stored, and header lays out the chunks by that tag. Numbers are put together
 * and taken apart byte by byte, so the machine's byte order does not matter.
 */
#include "audio/WaveFormat.h"

#include <cmath>
#include <cstring>

namespace audio::wave {

namespace {

std::uint32_t le(const std::uint8_t* p, int bytes)
{
    // Starts from the last byte, the most significant: 44 AC 00 00 in hexadecimal gives 0xAC44,
    // which is 44100. Four bytes are the most the result can hold.
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void putLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace

OSStatus readFormatChunk(const std::uint8_t* b, std::size_t size, StreamBasicDescription& format)
{
    if (size < 16)
        return status::InvalidFile;
    std::uint16_t tag = static_cast<std::uint16_t>(le(b, 2));
    const std::uint32_t channels = le(b + 2, 2);
    const std::uint32_t rate = le(b + 4, 4);
    const std::uint32_t blockAlign = le(b + 12, 2);
    const std::uint32_t bits = le(b + 14, 2);
    // The sub-format starts at offset 24, so its two tag bytes need a chunk of at least 26. A
    // shorter one keeps the extensible tag and is refused in the switch below.
    if (tag == Extensible && size >= 26)
        tag = static_cast<std::uint16_t>(le(b + 24, 2));
    if (channels == 0 || rate == 0 || blockAlign == 0)
        return status::InvalidFile;
    StreamBasicDescription f;
    switch (tag) {
    case PCM:
        if (bits == 0 || bits > 32)
            return status::UnsupportedDataFormat;
        f = linearPCM(rate, channels, bits, bits > 8 ? formatFlag::IsSignedInteger : 0);
        break;
    case Float:
        if (bits != 32 && bits != 64)
            return status::UnsupportedDataFormat;
        f = linearPCM(rate, channels, bits, formatFlag::IsFloat);
        break;
    case ALaw:
        f = companded(format::ALaw, rate, channels);
        break;
    case ULaw:
        f = companded(format::ULaw, rate, channels);
        break;
    default:
        return status::UnsupportedDataFormat;
    }
    // For 12-bit stereo the samples are rounded up to 2 bytes each, so the block size must be 4.
    // Frames of another size would be cut at the wrong places.
    if (f.bytesPerPacket != blockAlign)
        return status::UnsupportedDataFormat;
    // Assigned only here, so the caller's description is untouched on failure.
    format = f;
    return noErr;
}

std::uint16_t tagFor(const StreamBasicDescription& f)
{
    if (f.channelsPerFrame == 0 || f.sampleRate < 1 || f.sampleRate > 0xffffffffu)
        return 0;
    // A companded sample is one byte, so a frame has as many bytes as channels.
    if (f.formatID == format::ALaw || f.formatID == format::ULaw)
        return f.bitsPerChannel == 8 && f.bytesPerFrame == f.channelsPerFrame
            ? (f.formatID == format::ALaw ? ALaw : ULaw)
            : 0;
    if (f.formatID != format::LinearPCM
        || (f.formatFlags & (formatFlag::IsBigEndian | formatFlag::IsNonInterleaved)))
        return 0;
    const std::uint32_t bits = f.bitsPerChannel;
    // The samples must be packed without padding: 24-bit stereo needs 6 bytes per frame, and the
    // same samples in 4-byte containers, 8 per frame, get 0.
    if (f.bytesPerFrame != bits / 8 * f.channelsPerFrame || f.framesPerPacket != 1
        || f.bytesPerPacket != f.bytesPerFrame)
        return 0;
    if (f.formatFlags & formatFlag::IsFloat)
        return bits == 32 || bits == 64 ? Float : 0;
    // WAVE's 8-bit samples are unsigned, its wider ones signed.
    const bool isSigned = f.formatFlags & formatFlag::IsSignedInteger;
    if (bits == 8)
        return isSigned ? 0 : PCM;
    return isSigned && (bits == 16 || bits == 24 || bits == 32) ? PCM : 0;
}

std::vector<std::uint8_t> header(
    const StreamBasicDescription& format, std::uint64_t dataBytes, std::uint64_t frames)
{
    const std::uint16_t tag = tagFor(format);
    const bool extended = tag != PCM; // float and the companded forms carry a size and a fact chunk
    const std::uint32_t fmtSize = extended ? 18 : 16;
    // The RIFF size counts what follows its own field: "WAVE", the format chunk, the optional
    // 12-byte fact chunk, the data chunk's 8-byte head, and the samples padded to an even length.
    // For 1000 bytes of PCM it is 4 + 24 + 0 + 8 + 1000 = 1036; for 1001 it is 1038, though the
    // data chunk's own size stays 1001.
    const std::uint64_t riffSize = 4 + (8 + fmtSize) + (extended ? 12 : 0) + 8 + dataBytes + dataBytes % 2;
    const auto rate = static_cast<std::uint64_t>(std::lround(format.sampleRate));
    std::vector<std::uint8_t> h;
    putTag(h, "RIFF");
    putLE(h, riffSize, 4);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putLE(h, fmtSize, 4);
    putLE(h, tag, 2);
    putLE(h, format.channelsPerFrame, 2);
    putLE(h, rate, 4);
    // Bytes per second: 44100 frames of 4 bytes give 176400.
    putLE(h, rate * format.bytesPerFrame, 4);
    putLE(h, format.bytesPerFrame, 2);
    putLE(h, format.bitsPerChannel, 2);
    if (extended) {
        // The size of the format chunk's extension, which is empty; these two bytes make the 18
        // announced in fmtSize.
        putLE(h, 0, 2);
        putTag(h, "fact");
        putLE(h, 4, 4);
        putLE(h, frames, 4);
    }
    putTag(h, "data");
    putLE(h, dataBytes, 4);
    return h;
}

} // namespace audio::wave
