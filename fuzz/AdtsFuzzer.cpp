// The ADTS framer that turns stored AAC frames into a stream the push parser reads: a framer made from any
// setup bytes frames any frame into one whole ADTS frame or refuses it.
//
// Input: the first byte's low half is the length of the setup bytes that follow; the rest is the frame.

#include "FuzzCheck.h"

#include "audio/AdtsFramer.h"

#include <algorithm>

namespace {

void frame(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t setup = std::min<std::size_t>(data[0] & 0x0f, size - 1);
    const auto framer = audio::AdtsFramer::fromAudioSpecificConfig(fnd::Data(data + 1, data + 1 + setup));
    audio::AdtsFramer::isAdtsFrame(data, size);
    if (!framer)
        return;
    const std::uint8_t* body = data + 1 + setup;
    const std::size_t length = size - 1 - setup;
    fnd::Data out;
    if (!framer->appendFrame(body, length, out)) {
        RT_FUZZ_CHECK(
            out.empty() && length + audio::AdtsFramer::kHeaderSize > audio::AdtsFramer::kMaxFrameSize);
        return;
    }
    RT_FUZZ_CHECK(out.size() == length + audio::AdtsFramer::kHeaderSize);
    RT_FUZZ_CHECK(audio::AdtsFramer::isAdtsFrame(out.data(), out.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    frame(data, size);
    return 0;
}
