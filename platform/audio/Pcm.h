#pragma once

// The audio layer's working form of sound: interleaved 32-bit float samples, full scale ±1. Decoders
// produce it, sinks play it, mixes sum it, and encoders and file sinks turn it into 16-bit samples with
// one rounding rule.

#include <cmath>
#include <cstddef>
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

// `count` samples as 16-bit little-endian ones, two bytes each: the form of a mixdown, of the converter's
// 16-bit output and of the WAVE files the layer writes.
inline void toInt16LE(const float* samples, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<std::uint16_t>(saturatedInt16(samples[i]));
        out[2 * i] = static_cast<std::uint8_t>(bits);
        out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

} // namespace audio
