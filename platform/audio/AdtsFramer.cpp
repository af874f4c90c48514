/*
 * Turns an MPEG-4 AudioSpecificConfig into the few fields an ADTS header needs, then writes that
 * header before each raw AAC frame. Parsing checks every field against the width it has in the
 * header, so appendFrame() can shift the values into place without testing them again. A framer
 * does not change once made; isAdtsFrame() works without one and lets callers avoid adding a
 * second header.
 */
#include "audio/AdtsFramer.h"

namespace audio {

namespace {

// Reads big-endian bit fields; reading past the end marks the reader as failed.
class BitReader {
public:
    // Keeps a reference, so the bytes must outlive the reader.
    explicit BitReader(const fnd::Data& bytes)
        : m_bytes(bytes)
    {
    }
    // Bits come from the top of each byte down: position 0 is shifted right by 7, position 7 by 0.
    // Failure is sticky, so a parser can read several fields and test failed() once at the end.
    std::uint32_t read(int bits)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            const std::size_t byte = m_position / 8;
            if (byte >= m_bytes.size()) {
                m_failed = true;
                return 0;
            }
            value = (value << 1) | ((m_bytes[byte] >> (7 - m_position % 8)) & 1u);
            ++m_position;
        }
        return value;
    }
    bool failed() const { return m_failed; }

private:
    const fnd::Data& m_bytes;
    std::size_t m_position {0};
    bool m_failed {false};
};

// Five bits hold types up to 30; the value 31 announces six more bits, counted from 32.
int readObjectType(BitReader& bits)
{
    const auto type = static_cast<int>(bits.read(5));
    return type == 31 ? 32 + static_cast<int>(bits.read(6)) : type;
}

// The index of the sample rate in the standard table; an explicit rate must be one of the table's.
int readSamplingIndex(BitReader& bits)
{
    // Index 15 means the rate itself follows in 24 bits. Indexes 13 and 14 lie beyond the 13-entry
    // table and give -1.
    const auto index = static_cast<int>(bits.read(4));
    if (index != 15)
        return index < static_cast<int>(kAacSampleRates.size()) ? index : -1;
    const auto rate = static_cast<int>(bits.read(24));
    for (std::size_t i = 0; i < kAacSampleRates.size(); ++i) {
        if (kAacSampleRates[i] == rate)
            return static_cast<int>(i);
    }
    return -1;
}

constexpr int kObjectTypeSBR = 5;
constexpr int kObjectTypePS = 29;

} // namespace

// The bytes 0x12 0x10 start with the bits 00010 0100 0010: object type 2, sampling index 4 (44100
// Hz) and 2 channels.
std::optional<AdtsFramer> AdtsFramer::fromAudioSpecificConfig(const fnd::Data& config)
{
    BitReader bits(config);
    int objectType = readObjectType(bits);
    int samplingIndex = readSamplingIndex(bits);
    const auto channels = static_cast<int>(bits.read(4));
    if (objectType == kObjectTypeSBR || objectType == kObjectTypePS) {
        // Explicit HE-AAC: the extension rate follows, then the core object type; samplingIndex is the
        // core's.
        readSamplingIndex(bits);
        // The extension rate above is read only to move past its bits; without that, this call
        // would start at the wrong position.
        objectType = readObjectType(bits);
    }
    // The header has two bits for the object type less one and three for the channels, hence the
    // limits 1 to 4 and 1 to 7.
    if (bits.failed() || objectType < 1 || objectType > 4 || samplingIndex < 0 || channels < 1
        || channels > 7)
        return std::nullopt;
    AdtsFramer framer;
    framer.m_objectType = objectType;
    framer.m_samplingIndex = samplingIndex;
    framer.m_channels = channels;
    return framer;
}

bool AdtsFramer::appendFrame(const std::uint8_t* frame, std::size_t size, fnd::Data& out) const
{
    const std::size_t length = size + kHeaderSize;
    if (length > kMaxFrameSize)
        return false;
    // For AAC LC at 44100 Hz in stereo, a 200-byte frame has length 207 and gets the header FF F1
    // 50 80 19 FF FC. The length is spread over three bytes: its top 2 bits, the middle 8 (25) and
    // the low 3 (7).
    const auto profile = static_cast<std::uint8_t>(m_objectType - 1);
    const auto index = static_cast<std::uint8_t>(m_samplingIndex);
    const auto channels = static_cast<std::uint8_t>(m_channels);
    const std::uint8_t header[kHeaderSize] = {
        0xFF,
        0xF1, // MPEG-4, layer 0, no CRC
        static_cast<std::uint8_t>((profile << 6) | (index << 2) | (channels >> 2)),
        static_cast<std::uint8_t>(((channels & 3) << 6) | (length >> 11)),
        static_cast<std::uint8_t>((length >> 3) & 0xFF),
        static_cast<std::uint8_t>(((length & 7) << 5) | 0x1F), // buffer fullness 0x7FF: variable rate
        0xFC, // one raw data block
    };
    out.insert(out.end(), header, header + kHeaderSize);
    out.insert(out.end(), frame, frame + size);
    return true;
}

bool AdtsFramer::isAdtsFrame(const std::uint8_t* bytes, std::size_t size)
{
    // The mask 0xF6 tests the rest of the sync word and the layer bits, but ignores the MPEG
    // version and CRC bits, so 0xF0, 0xF1 and 0xF9 all pass.
    if (size < kHeaderSize || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0)
        return false;
    const std::size_t length = (static_cast<std::size_t>(bytes[3] & 3) << 11)
        | (static_cast<std::size_t>(bytes[4]) << 3) | (bytes[5] >> 5);
    return length == size;
}

} // namespace audio
