#pragma once

// audio::AdtsFramer: puts a 7-byte ADTS header in front of raw AAC frames. AAC stored in MPEG-4 keeps its
// setup (profile, sample rate, channels) once in the container, so its frames alone cannot be parsed as a
// stream; with a header each, they form an ADTS stream that a push parser reads without a container.
//
// Easy to get wrong: the header carries the core profile and sample rate, so for HE-AAC signalled
// explicitly in the setup bytes the SBR layer is skipped and the core values are used.

#include "foundation/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace audio {

// The sample rates of MPEG-4 audio's sampling-frequency index (ADTS headers, AudioSpecificConfig): the
// only rates an AAC stream can have.
inline constexpr std::array<int, 13> kAacSampleRates
    = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

class AdtsFramer {
public:
    static constexpr std::size_t kHeaderSize = 7;
    static constexpr std::size_t kMaxFrameSize = 8191; // header included: the length field has 13 bits

    // From an MPEG-4 AudioSpecificConfig. None when the setup cannot be expressed in an ADTS header (an
    // object type beyond AAC LTP, a sample rate outside the standard table, channels given by a program
    // config element).
    static std::optional<AdtsFramer> fromAudioSpecificConfig(const fnd::Data& config);

    // Appends the header and the frame to out. False (out unchanged) when the frame is too long for one
    // ADTS frame.
    bool appendFrame(const std::uint8_t* frame, std::size_t size, fnd::Data& out) const;

    // Whether the bytes already are one whole ADTS frame (sync word and a length field equal to size).
    static bool isAdtsFrame(const std::uint8_t* bytes, std::size_t size);

    int objectType() const { return m_objectType; }
    int samplingIndex() const { return m_samplingIndex; }
    int channelConfiguration() const { return m_channels; }

private:
    AdtsFramer() = default;

    int m_objectType {2}; // 1 Main, 2 LC, 3 SSR, 4 LTP
    int m_samplingIndex {4};
    int m_channels {2};
};

} // namespace audio
