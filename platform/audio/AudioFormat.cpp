#include "audio/AudioFormat.h"

namespace audio {

std::string fourCCText(FourCC code)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
        if (c >= 0x20 && c < 0x7f)
            text[static_cast<std::size_t>(i)] = c;
    }
    return text;
}

} // namespace audio
