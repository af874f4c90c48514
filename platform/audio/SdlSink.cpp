/*
 * Mixes the attached sources on SDL's callback thread: each one adds its samples to a zeroed
 * buffer, and the sum is then limited. The source list is shared with the callers of attach and
 * detach under m_lock. The device runs only from the first source attached to the last one
 * detached.
 */
#include "audio/SdlSink.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace audio {

std::shared_ptr<SdlSink> SdlSink::open(PcmFormat wanted, std::string* error)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    std::shared_ptr<SdlSink> sink(new SdlSink);
    SDL_AudioSpec want {};
    want.freq = wanted.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = 1024;
    want.callback = &SdlSink::callback;
    want.userdata = sink.get();
    SDL_AudioSpec have {};
    // The device converts to what the hardware takes: the sources keep the format asked for.
    sink->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sink->m_device == 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    sink->m_format = wanted;
    return sink;
}

SdlSink::~SdlSink()
{
    // Closing stops the callbacks, which reach this object through a bare pointer, before the
    // members go away.
    if (m_device)
        SDL_CloseAudioDevice(m_device);
}

void SdlSink::attach(std::shared_ptr<RenderSource> source)
{
    bool first = false;
    {
        fnd::LockGuard guard(m_lock);
        // A source listed twice would be rendered twice per callback, at double speed and with its
        // pieces overlaid.
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            return;
        first = m_sources.empty();
        m_sources.push_back(std::move(source));
    }
    if (first)
        SDL_PauseAudioDevice(m_device, 0);
}

void SdlSink::detach(const RenderSource* source)
{
    bool last = false;
    {
        // fill holds this lock for its whole pass, so once detach has the lock no render is under
        // way, and later passes no longer see the source.
        fnd::LockGuard guard(m_lock);
        std::erase_if(m_sources, [&](const auto& s) { return s.get() == source; });
        last = m_sources.empty();
    }
    if (last)
        SDL_PauseAudioDevice(m_device, 1);
}

double SdlSink::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SdlSink::callback(void* sink, std::uint8_t* stream, int length)
{
    // Silence first, because sources add to the buffer rather than overwrite it.
    std::memset(stream, 0, static_cast<std::size_t>(length));
    auto* self = static_cast<SdlSink*>(sink);
    // For stereo, 8192 bytes are 2048 floats, or 1024 frames.
    const auto frames = static_cast<std::size_t>(length) / sizeof(float)
        / static_cast<std::size_t>(self->m_format.channels);
    self->fill(reinterpret_cast<float*>(stream), frames);
}

void SdlSink::fill(float* out, std::size_t frames)
{
    fnd::LockGuard guard(m_lock);
    for (const auto& source : m_sources)
        source->render(out, frames);
    const std::size_t samples = frames * static_cast<std::size_t>(m_format.channels);
    // Limited only after the whole sum: 0.8 and 0.7 make 1.5, which becomes 1.0, while 0.8 and 0.7
    // and -0.6 make 0.9 and pass unchanged.
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace audio
