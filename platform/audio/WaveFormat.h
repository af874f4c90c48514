#pragma once

// RIFF/WAVE as the audio layer reads and writes it: the "fmt " chunk in the layer's terms, and the header
// of a file the layer writes. The stream parser, the file reader, the file writer and the WAVE sink share
// it, so that what one writes the others read back as the same description.

#include "audio/AudioTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio::wave {

constexpr std::uint16_t PCM = 1;
constexpr std::uint16_t Float = 3;
constexpr std::uint16_t ALaw = 6;
constexpr std::uint16_t ULaw = 7;
constexpr std::uint16_t Extensible = 0xFFFE; // the real tag is the first two bytes of its sub-format

// The body of a "fmt " chunk (`size` bytes) as a description: linear PCM (8-bit unsigned, wider signed,
// the sample size rounded up to whole bytes), 32- and 64-bit float, A-law and µ-law, also behind the
// extensible tag. InvalidFile when the chunk is too short or names no channels, rate or block size;
// UnsupportedDataFormat for other tags and for a block size that does not match the samples.
OSStatus readFormatChunk(const std::uint8_t* body, std::size_t size, StreamBasicDescription& format);

// The tag a description is written with; 0 when WAVE cannot hold it (big-endian, non-interleaved,
// signed 8-bit or unsigned wider samples, other formats).
std::uint16_t tagFor(const StreamBasicDescription& format);

// The header of a file of `format` (which tagFor accepts) with `dataBytes` bytes of samples making
// `frames` frames: RIFF, "fmt " and, for tags other than PCM, a size field and a "fact" chunk, then the
// "data" chunk's header. Sizes beyond 32 bits are cut; the writer keeps within them.
std::vector<std::uint8_t> header(
    const StreamBasicDescription& format, std::uint64_t dataBytes, std::uint64_t frames);

} // namespace audio::wave
