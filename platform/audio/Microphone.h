#pragma once

// audio::Microphone: where a recorder's sound comes from, as 16-bit interleaved frames at the rate and
// channel count the recorder works in. The setting "MicrophoneSource" names it:
//   "sdl"            the machine's capture device, through SDL2 (the runner's --microphone sdl);
//   "file:ADDRESS"   a sound file (a path or a file address), read once, then silence;
//   "tone:HZ:DBFS"   a sine of that frequency peaking at that level (the default, "tone:440:-12");
//   "silence".
// Files, tones and silence run on the main run loop's clock (the virtual clock in tests): each read gives
// exactly the frames that clock has made due since start(), so time advanced by a second records a second.
// The capture device runs on its own thread; reads give what it captured since the last one.
//
// Easy to get wrong: read() may come from any one thread at a time (the recorder's), start() and stop()
// from another; both are safe together.

#include "audio/Decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

inline constexpr const char* kMicrophoneSourceSetting = "MicrophoneSource";

class Microphone {
public:
    virtual ~Microphone() = default;

    // False, with the reason, when it cannot capture in that format.
    virtual bool start(PcmFormat format, std::string* error = nullptr) = 0;
    virtual void stop() = 0;
    // Appends the frames captured since the last read (or since start).
    virtual void read(std::vector<std::int16_t>& out) = 0;

    // None, with the reason, for a source it does not know.
    static std::unique_ptr<Microphone> create(std::string_view source, std::string* error = nullptr);
    // The one the settings name.
    static std::unique_ptr<Microphone> fromSettings(std::string* error = nullptr);
};

} // namespace audio
