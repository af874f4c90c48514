#pragma once

// audio::AudioChannelLayout: which speaker each channel of a stream feeds, as a count and a mask of
// libavutil's channel bits (0: the standard order for the count).

#include <cstdint>

namespace audio {

struct AudioChannelLayout {
    std::uint32_t channels {0};
    std::uint64_t mask {0};
    friend bool operator==(const AudioChannelLayout&, const AudioChannelLayout&) = default;
};

} // namespace audio
