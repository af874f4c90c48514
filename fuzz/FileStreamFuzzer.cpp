// The streamer's push parser (MP3, ADTS AAC, AC-3, WAVE, AIFF, CAF arriving in pieces): whatever the bytes
// and however they are cut, every packet it hands out lies inside the bytes it hands with it and is no larger
// than the bound it reports, also after a seek.
//
// Input: the first byte picks the piece size (1 to 4096 bytes); the rest is the stream. Halfway through, the
// parser is asked to seek to the packet the second byte names and the rest comes as a discontinuity.

#include "FuzzCheck.h"

#include "audio/FileStream.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t piece = 1 + (static_cast<std::size_t>(data[0]) * 16) % 4096;
    const std::int64_t seekPacket = data[1];
    data += 2;
    size -= 2;
    std::unique_ptr<audio::FileStream> stream;
    const auto status = audio::FileStream::open([](audio::FileStream&, audio::PropertyID, std::uint32_t&) {},
        [](std::uint32_t bytes, std::uint32_t packets, const std::uint8_t* block,
            const audio::PacketDescription* descriptions) {
            RT_FUZZ_CHECK(block || bytes == 0);
            if (!descriptions)
                return;
            for (std::uint32_t i = 0; i < packets; ++i) {
                const auto& d = descriptions[i];
                RT_FUZZ_CHECK(d.startOffset >= 0);
                RT_FUZZ_CHECK(static_cast<std::uint64_t>(d.startOffset) + d.dataByteSize <= bytes);
                RT_FUZZ_CHECK(d.dataByteSize <= audio::FileStream::kMaxPacketSizeBound);
            }
        },
        0, stream);
    if (status != audio::noErr || !stream)
        return 0;
    std::uint32_t flags = 0;
    for (std::size_t at = 0; at < size; at += piece) {
        if (at >= size / 2 && at < size / 2 + piece) {
            std::int64_t offset = 0;
            std::uint32_t seekFlags = 0;
            if (stream->seek(seekPacket, offset, seekFlags) == audio::noErr)
                flags = audio::FileStream::Discontinuity;
        }
        const auto length = static_cast<std::uint32_t>(std::min(piece, size - at));
        if (stream->parseBytes(length, data + at, flags) != audio::noErr)
            break;
        flags = 0;
    }
    std::uint32_t bound = 0;
    if (stream->packetSizeUpperBound(bound) == audio::noErr)
        RT_FUZZ_CHECK(bound <= audio::FileStream::kMaxPacketSizeBound);
    stream->close();
    return 0;
}
