#pragma once

// audio::PcmResampler: decoded samples of any layout, rate and channel count to interleaved 32-bit float
// at the rate and channel count a mix or an encoder works in, on libswresample.
//
// The channel rule is ours and fixed: mono to stereo puts the one channel on both at full level; stereo to
// mono takes the mean of the two (so a full-scale stereo signal stays full scale, and nothing can exceed
// it); other counts follow libswresample's standard matrix.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace audio {

class PcmResampler {
public:
    // sampleFormat is libavutil's AVSampleFormat of the input. None when the conversion cannot be set up.
    static std::unique_ptr<PcmResampler> create(
        int inRate, int inChannels, int sampleFormat, int outRate, int outChannels);
    ~PcmResampler();
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    // Appends the converted frames to out. planes: one pointer for interleaved input, one per channel for
    // planar input. False when libswresample fails.
    bool convert(const std::uint8_t* const* planes, int frames, std::vector<float>& out);
    // What is still held for the rate conversion's filter, at the end of the input.
    bool flush(std::vector<float>& out);

    int outChannels() const { return m_outChannels; }

private:
    PcmResampler() = default;
    bool run(const std::uint8_t* const* planes, int frames, std::vector<float>& out);

    SwrContext* m_swr {nullptr};
    int m_outChannels {0};
};

} // namespace audio

namespace audio {

// A float sample (full scale ±1) as a 16-bit one; beyond full scale it saturates, never wraps.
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
