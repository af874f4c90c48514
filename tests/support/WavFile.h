#pragma once

// Sound files written sample by sample for tests: 16-bit PCM WAVE of any length, from a function of the
// frame index, so a test knows every sample the code under test will read.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace support {

// Writes `frames` frames of `channels` channels; sample(frame, channel) in full scale ±1 (saturating).
inline bool writeWav(const std::string& hostPath, int sampleRate, int channels, std::size_t frames,
    const std::function<double(std::size_t frame, int channel)>& sample)
{
    std::FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (!file)
        return false;
    const std::uint32_t dataBytes
        = static_cast<std::uint32_t>(frames * static_cast<std::size_t>(channels) * 2);
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(sampleRate), 4);
    put(static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = std::round(sample(f, c) * 32768.0);
            const auto s = static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
            put(static_cast<std::uint16_t>(s), 2);
        }
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A square wave of that frequency whose level (its RMS, which is its amplitude) is `decibels` dBFS.
inline double squareWave(std::size_t frame, int sampleRate, double frequency, double decibels)
{
    const double phase = std::fmod(static_cast<double>(frame) * frequency / sampleRate, 1.0);
    return (phase < 0.5 ? 1.0 : -1.0) * std::pow(10.0, decibels / 20.0);
}

} // namespace support
