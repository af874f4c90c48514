#pragma once

// Audio files for the audio layer's tests, made with the ffmpeg command on demand, and what ffprobe (an
// independent reader) says about them.

#include "foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace audiotest {

// A 3-second tone in one of these forms:
//   "plain.mp3"  MP3, 128 kb/s, 44.1 kHz mono, no tags and no info frame: the file is its audio frames
//   "tagged.mp3" the same with ID3v2 and ID3v1 tags and an info frame
//   "tone.m4r"   AAC LC, 96 kb/s, 44.1 kHz mono, in MPEG-4
//   "tone.aac"   the same as an ADTS stream
//   "tone.ac3"   AC-3, 192 kb/s, 48 kHz stereo, raw
//   "ac3.m4a"    the same AC-3 in MPEG-4
//   "tone.wav"   16-bit PCM, 22.05 kHz mono
//   "vbr.mp3"    MP3 at a variable rate with a Xing header (and its table of contents)
//   "tone.aiff"  16-bit big-endian PCM, 22.05 kHz mono, in AIFF
//   "tone.caf"   24-bit little-endian PCM, 44.1 kHz stereo, in CAF
//   "tone.ogg"   Opus, 64 kb/s, 48 kHz mono, in Ogg (its pages split packets, so they are not contiguous)
//   "notes.txt"  a text file that is not audio
// Returns the host path of the file in folder (made when missing); empty when ffmpeg failed.
std::string makeFixture(const std::string& folder, const std::string& name);

struct ProbedPacket {
    double time {0};
    double duration {0};
    std::size_t size {0};
    std::int64_t position {0};
};
// The packets of the file's first audio stream, in order.
std::vector<ProbedPacket> probePackets(const std::string& path);
// The "format" section's duration in seconds.
std::optional<double> probeDuration(const std::string& path);
// One value of the first audio stream's section ("sample_rate", "channels", "codec_name").
std::string probeStream(const std::string& path, const std::string& entry);
// ffmpeg's messages while decoding the whole file (empty when it decoded cleanly); none when ffmpeg could
// not run or failed.
std::optional<std::string> decodeErrors(const std::string& path);

// Bytes of the file at the packets' places, joined.
fnd::Data packetBytes(const fnd::Data& file, const std::vector<ProbedPacket>& packets);

} // namespace audiotest
