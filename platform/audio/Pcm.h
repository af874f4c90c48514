#pragma once

// The audio layer's working form of sound: interleaved 32-bit float samples, full scale ±1. Decoders
// produce it, sinks play it, mixes sum it, and encoders and file sinks turn it into 16-bit samples with
// one rounding rule.

#include <cmath>
#include <cstdint>

namespace audio {

struct PcmFormat {
    int sampleRate {44100};
    int channels {2};
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// A float sample as a 16-bit one; beyond full scale it saturates, never wraps.
inline std::int16_t saturatedInt16(float value)
{
    const float scaled = value * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

} // namespace audio
