#pragma once

// The audio layer's description of a stream: a four-character format id ('.mp3', 'aac ', 'ac-3', 'lpcm'),
// the sample rate and the packet and frame layout, as the application's audio code reads them. Every
// class of the audio layer (asset reader, stream parser, queue, converter) speaks in these terms, so a
// format id read from a file is the one a later stage compares against.

#include <cstddef>
#include <cstdint>
#include <string>

namespace audio {

using FourCC = std::uint32_t;

// How far apart two times in seconds may be and still count as the same instant.
inline constexpr double kTimeEpsilon = 1e-9;

// 'abcd' as a number: the first character in the highest byte.
constexpr FourCC fourCC(const char (&code)[5])
{
    return (static_cast<FourCC>(static_cast<unsigned char>(code[0])) << 24)
        | (static_cast<FourCC>(static_cast<unsigned char>(code[1])) << 16)
        | (static_cast<FourCC>(static_cast<unsigned char>(code[2])) << 8)
        | static_cast<FourCC>(static_cast<unsigned char>(code[3]));
}
// The four characters ("ac-3"); a byte outside printable ASCII shows as "?".
std::string fourCCText(FourCC code);

namespace format {
constexpr FourCC LinearPCM = fourCC("lpcm");
constexpr FourCC ALaw = fourCC("alaw");
constexpr FourCC ULaw = fourCC("ulaw");
constexpr FourCC MPEGLayer1 = fourCC(".mp1");
constexpr FourCC MPEGLayer2 = fourCC(".mp2");
constexpr FourCC MPEGLayer3 = fourCC(".mp3");
constexpr FourCC MPEG4AAC = fourCC("aac ");
constexpr FourCC MPEG4AAC_HE = fourCC("aach");
constexpr FourCC MPEG4AAC_HE_V2 = fourCC("aacp");
constexpr FourCC AC3 = fourCC("ac-3");
constexpr FourCC AC3_60958 = fourCC("cac3"); // AC-3 carried in an IEC 60958 (S/PDIF) frame layout
constexpr FourCC EnhancedAC3 = fourCC("ec-3");
constexpr FourCC AppleLossless = fourCC("alac");
constexpr FourCC FLAC = fourCC("flac");
constexpr FourCC Opus = fourCC("opus");
} // namespace format

// Bits of StreamBasicDescription::formatFlags for linear PCM.
namespace formatFlag {
constexpr std::uint32_t IsFloat = 1u << 0;
constexpr std::uint32_t IsBigEndian = 1u << 1;
constexpr std::uint32_t IsSignedInteger = 1u << 2;
constexpr std::uint32_t IsPacked = 1u << 3;
constexpr std::uint32_t IsNonInterleaved = 1u << 5;
} // namespace formatFlag

// A stream's format. Zero in a size field means "varies" (compressed formats have no fixed bytes per
// packet) or "unknown".
struct StreamBasicDescription {
    double sampleRate {0};
    FourCC formatID {0};
    std::uint32_t formatFlags {0};
    std::uint32_t bytesPerPacket {0};
    std::uint32_t framesPerPacket {0};
    std::uint32_t bytesPerFrame {0};
    std::uint32_t channelsPerFrame {0};
    std::uint32_t bitsPerChannel {0};
    friend bool operator==(const StreamBasicDescription&, const StreamBasicDescription&) = default;
};

// Packed, interleaved linear PCM: `bits` per sample (rounded up to whole bytes), one packet a frame.
// flags: any of IsFloat, IsBigEndian and IsSignedInteger (IsPacked is added).
StreamBasicDescription linearPCM(
    double sampleRate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags);
// Little-endian signed 16-bit linear PCM: the form a mixdown is read in.
StreamBasicDescription linearPCM16(double sampleRate, std::uint32_t channels);
// 8-bit A-law or µ-law (id format::ALaw or format::ULaw), one packet a frame.
StreamBasicDescription companded(FourCC id, double sampleRate, std::uint32_t channels);

// Where one packet lies in a block of bytes, and how many frames it holds (0: the format's fixed count).
struct PacketDescription {
    std::int64_t startOffset {0};
    std::uint32_t variableFramesInPacket {0};
    std::uint32_t dataByteSize {0};
    friend bool operator==(const PacketDescription&, const PacketDescription&) = default;
};

} // namespace audio
