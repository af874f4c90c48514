#pragma once

// Reading tones back out of played sound: the frequency of a pure tone in a stretch of samples (from its
// zero crossings), where one tone gives way to the next, and the longest silence. With the staircase
// (400 + 100 k Hz during second k) this tells which second of the file a stretch of a recording came from.
// Also the reference: what the ffmpeg command decodes the same file to.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tones {

// One channel of interleaved samples.
inline std::vector<float> channel(const std::vector<float>& interleaved, int channels, int which = 0)
{
    std::vector<float> out;
    out.reserve(interleaved.size() / static_cast<std::size_t>(channels));
    for (std::size_t i = static_cast<std::size_t>(which); i < interleaved.size();
         i += static_cast<std::size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

// The frequency of the tone in [from, from + count), from its zero crossings (with a little hysteresis,
// so that coding noise around zero does not count); 0 for silence.
inline double frequency(const std::vector<float>& mono, std::size_t from, std::size_t count, int rate)
{
    constexpr float kHysteresis = 0.02f;
    int crossings = 0;
    int sign = 0;
    const std::size_t end = std::min(mono.size(), from + count);
    for (std::size_t i = from; i < end; ++i) {
        const int now = mono[i] > kHysteresis ? 1 : mono[i] < -kHysteresis ? -1 : 0;
        if (now != 0 && sign != 0 && now != sign)
            ++crossings;
        if (now != 0)
            sign = now;
    }
    return count == 0 ? 0 : crossings / 2.0 / (static_cast<double>(end - from) / rate);
}

// The frequency of every window of the given length, in order.
inline std::vector<double> frequencies(const std::vector<float>& mono, int rate, double window)
{
    const auto size = static_cast<std::size_t>(window * rate);
    std::vector<double> out;
    for (std::size_t at = 0; at + size <= mono.size(); at += size)
        out.push_back(frequency(mono, at, size, rate));
    return out;
}

// The time (seconds) where the tone first turns from below to above the frequency, searched from `after`:
// the middle of the first 20 ms window past it.
inline std::optional<double> rise(const std::vector<float>& mono, int rate, double threshold, double after)
{
    const auto window = static_cast<std::size_t>(0.02 * rate);
    const auto hop = static_cast<std::size_t>(0.002 * rate);
    for (auto at = static_cast<std::size_t>(std::max(0.0, after) * rate); at + window <= mono.size();
         at += hop) {
        if (frequency(mono, at, window, rate) > threshold)
            return (static_cast<double>(at) + window / 2.0) / rate;
    }
    return std::nullopt;
}

// The longest run of samples that are all quieter than the level, between two sample positions (seconds).
inline double longestSilence(
    const std::vector<float>& mono, int rate, double from, double to, float level = 1e-3f)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    const auto end = std::min(mono.size(), static_cast<std::size_t>(to * rate));
    for (auto i = static_cast<std::size_t>(std::max(0.0, from) * rate); i < end; ++i) {
        run = std::fabs(mono[i]) < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) / rate;
}

// Where the sound begins: the first sample louder than the level (seconds); none for silence.
inline std::optional<double> onset(const std::vector<float>& mono, int rate, float level = 0.05f)
{
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::fabs(mono[i]) > level)
            return static_cast<double>(i) / rate;
    }
    return std::nullopt;
}

// What the ffmpeg command decodes the file to: mono 32-bit float at the rate. Empty when it fails.
inline std::vector<float> referenceDecode(const std::string& path, int rate, const std::string& scratchFolder)
{
    const std::string out
        = scratchFolder + "/reference-" + std::to_string(std::hash<std::string> {}(path)) + ".f32";
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + path + "' -f f32le -ac 1 -ar "
        + std::to_string(rate) + " '" + out + "' </dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(samples.size() * sizeof(float)),
        reinterpret_cast<char*>(samples.data()));
    std::remove(out.c_str());
    return samples;
}

// What ffprobe says the file lasts (seconds); none when it cannot tell.
inline std::optional<double> probeDuration(const std::string& path)
{
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0)
        return std::nullopt;
    return std::strtod(line, nullptr);
}

} // namespace tones
