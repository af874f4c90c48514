#pragma once

// audio::SdlSink: the speakers, through an SDL2 audio device. The device's callback thread pulls from the
// attached sources and mixes them; the device is paused while nothing is attached. open() fails where
// there is no audio device (a headless machine), and the caller then plays into a null sink instead.

#include "audio/OutputSink.h"

#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio {

class SdlSink : public OutputSink {
public:
    // None, with SDL's reason, when no device opens.
    static std::shared_ptr<SdlSink> open(PcmFormat wanted, std::string* error = nullptr);
    ~SdlSink() override;
    SdlSink(const SdlSink&) = delete;
    SdlSink& operator=(const SdlSink&) = delete;

    PcmFormat format() const override { return m_format; }
    void attach(std::shared_ptr<RenderSource> source) override;
    void detach(const RenderSource* source) override;
    double now() const override;

private:
    SdlSink() = default;
    static void callback(void* sink, std::uint8_t* stream, int length);
    void fill(float* out, std::size_t frames);

    std::uint32_t m_device {0};
    PcmFormat m_format;
    fnd::Mutex m_lock;
    std::vector<std::shared_ptr<RenderSource>> m_sources RT_GUARDED_BY(m_lock);
};

} // namespace audio
