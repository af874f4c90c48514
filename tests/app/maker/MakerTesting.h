#pragma once

// Test support for the ringtone maker: sound files made by the ffmpeg command, and what an independent
// reader (ffprobe, ffmpeg's decoder, plistutil) finds in the files the maker writes.

#include "support/TestRoot.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace makertest {

// Standard output of a shell command; none when it failed.
std::optional<std::string> capture(const std::string& command);
// ffmpeg with these arguments writing `path` (made fresh); false when it failed.
bool ffmpeg(const std::string& arguments, const std::string& path);
// One entry of ffprobe's sections, e.g. probe(path, "stream=codec_name") or "format=duration".
std::string probe(const std::string& path, const std::string& entry);

// The file decoded by ffmpeg to 16-bit samples, interleaved, with the file's own rate and channels.
struct Decoded {
    int sampleRate {0};
    int channels {0};
    std::vector<std::int16_t> samples;
    // Root mean square, full scale 1, over [start, start + duration) seconds.
    double rms(double start, double duration) const;
};
std::optional<Decoded> decode(const std::string& path);

inline double decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

// A file address for a host path (tests keep their files in the test root's host folder).
std::string fileURL(const std::string& hostPath);

} // namespace makertest
