/*
 * Runs ffmpeg and ffprobe through the shell and turns what they print into strings and samples.
 * Every command goes through capture(), where a failed start or a non-zero exit gives no result;
 * decode() first asks probe() for the rate and channels it needs to make sense of the raw samples.
 */
#include "MakerTesting.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace makertest {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

std::optional<std::string> capture(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

bool ffmpeg(const std::string& arguments, const std::string& path)
{
    return capture(
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " " + quoted(path) + " 2>&1")
        .has_value();
}

std::string probe(const std::string& path, const std::string& entry)
{
    // rfind from position 0 is a starts-with test. Stream entries are limited to the first audio
    // stream, so a file with several streams still gives one value.
    const bool stream = entry.rfind("stream=", 0) == 0;
    auto out = capture(std::string("ffprobe -v error ") + (stream ? "-select_streams a:0 " : "")
        + "-show_entries " + entry + " -of default=nw=1:nk=1 " + quoted(path));
    std::string value = out.value_or("");
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

double Decoded::rms(double start, double duration) const
{
    // Rounding happens on frames before multiplying by the channels, so the window starts at a
    // frame's first channel: 0.5 s at 8000 Hz stereo is frame 4000, sample 8000.
    const auto first = static_cast<std::size_t>(std::lround(start * sampleRate)) * channels;
    const auto count = static_cast<std::size_t>(std::lround(duration * sampleRate)) * channels;
    // A root mean square is never negative, so -1 marks a window that is empty or runs past the
    // end.
    if (first + count > samples.size() || count == 0)
        return -1;
    double sum = 0;
    for (std::size_t i = first; i < first + count; ++i)
        sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return std::sqrt(sum / count);
}

std::optional<Decoded> decode(const std::string& path)
{
    Decoded d;
    // atoi gives 0 for the empty text of a failed probe, which the check below turns into no
    // result.
    d.sampleRate = std::atoi(probe(path, "stream=sample_rate").c_str());
    d.channels = std::atoi(probe(path, "stream=channels").c_str());
    const auto raw = capture("ffmpeg -nostdin -v error -i " + quoted(path) + " -f s16le -c:a pcm_s16le -");
    if (!raw || d.sampleRate <= 0 || d.channels <= 0)
        return std::nullopt;
    d.samples.resize(raw->size() / 2);
    // s16le puts the low byte first. Going through unsigned char keeps a byte of 0x80 or more from
    // spreading its sign into the other half.
    for (std::size_t i = 0; i < d.samples.size(); ++i)
        d.samples[i] = static_cast<std::int16_t>(
            static_cast<unsigned char>((*raw)[2 * i]) | (static_cast<unsigned char>((*raw)[2 * i + 1]) << 8));
    return d;
}

std::string fileURL(const std::string& hostPath)
{
    return "file://" + hostPath;
}

} // namespace makertest
