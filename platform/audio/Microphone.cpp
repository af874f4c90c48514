/*
 * Supplies 16-bit sound from made-up sources, a file or the capture device, chosen by a source
 * string. The clocked sources have no thread: a read works out how many frames the clock has made
 * due since the start and has the subclass generate them. The SDL source works the other way
 * round, with a callback that fills a buffer for reads to empty. In both kinds a lock guards what
 * reads share with the other threads.
 */
#include "audio/Microphone.h"

#include "audio/ItemPcmReader.h"
#include "audio/PlayerItem.h"

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/ThreadSafety.h"

#include <SDL2/SDL.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace audio {

namespace {

// A source that makes its frames on demand, paced by the main loop's clock.
class ClockedMicrophone : public Microphone {
public:
    bool start(PcmFormat format, std::string* error) override
    {
        fnd::LockGuard guard(m_lock);
        // open gets the format as an argument because format() still answers with the previous one
        // at this point. Both open and generate run with m_lock held.
        if (!open(format, error))
            return false;
        m_format = format;
        m_clock = fnd::RunLoop::main().clock();
        m_start = m_clock->now();
        m_produced = 0;
        m_running = true;
        return true;
    }

    void stop() override
    {
        fnd::LockGuard guard(m_lock);
        // Frames that fell due since the last read are not handed out after this; the next start
        // counts from frame 0 again.
        m_running = false;
    }

    void read(std::vector<std::int16_t>& out) override
    {
        fnd::LockGuard guard(m_lock);
        if (!m_running)
            return;
        // Counting from the start rather than from the last read keeps rounding from adding up.
        // The 1e-6 catches products a hair under a whole frame: 440.9999999 counts as 441. A clock
        // behind the start gives 0, not a negative number forced into an unsigned one.
        const auto due = static_cast<std::uint64_t>(
            std::floor(std::max(0.0, m_clock->now() - m_start) * m_format.sampleRate + 1e-6));
        if (due <= m_produced)
            return;
        const std::size_t frames = static_cast<std::size_t>(due - m_produced);
        const std::size_t first = out.size();
        // Appends after what the caller already has. The zeros matter: a source that writes less
        // than asked, or nothing, leaves silence.
        out.resize(first + frames * static_cast<std::size_t>(m_format.channels), 0);
        generate(out.data() + first, m_produced, frames);
        m_produced = due;
    }

protected:
    virtual bool open(PcmFormat /*format*/, std::string* /*error*/) { return true; }
    // Writes `frames` frames, the first being frame `index` since the start, over zeros.
    virtual void generate(std::int16_t* out, std::uint64_t index, std::size_t frames) = 0;
    const PcmFormat& format() const { return m_format; }

private:
    fnd::Mutex m_lock;
    PcmFormat m_format;
    std::shared_ptr<fnd::Clock> m_clock;
    double m_start {0};
    // Frames handed out since the start, and so also the index of the next one.
    std::uint64_t m_produced {0};
    bool m_running {false};
};

// Leaves the zeros that read() put there.
class SilentMicrophone final : public ClockedMicrophone {
    void generate(std::int16_t*, std::uint64_t, std::size_t) override { }
};

class ToneMicrophone final : public ClockedMicrophone {
public:
    ToneMicrophone(double frequency, double peakDecibels)
        : m_frequency(frequency)
        , m_amplitude(std::pow(10.0, peakDecibels / 20.0))
    {
    }

private:
    void generate(std::int16_t* out, std::uint64_t index, std::size_t frames) override
    {
        const auto channels = static_cast<std::size_t>(format().channels);
        for (std::size_t i = 0; i < frames; ++i) {
            // Time comes from the index since the start, so the wave runs on without a jump
            // however the reads are cut.
            const double t = static_cast<double>(index + i) / format().sampleRate;
            const auto sample = saturatedInt16(
                static_cast<float>(m_amplitude * std::sin(2 * std::numbers::pi * m_frequency * t)));
            for (std::size_t c = 0; c < channels; ++c)
                out[i * channels + c] = sample;
        }
    }

    double m_frequency;
    double m_amplitude;
};

class FileMicrophone final : public ClockedMicrophone {
public:
    explicit FileMicrophone(std::string address)
        : m_address(std::move(address))
    {
    }

private:
    bool open(PcmFormat format, std::string* error) override
    {
        const auto item = PlayerItem::playerItemWithURL(m_address);
        // Opening at 0 makes each start play the file from its beginning. A length of zero is
        // refused, while an indefinite duration ranks above zero and goes on to the reader.
        m_reader = item->duration() > MediaTime::zero() ? ItemPcmReader::open(*item, 0, format) : nullptr;
        if (!m_reader && error)
            *error = "the microphone's file cannot be read: " + m_address;
        return m_reader != nullptr;
    }

    // The index is not used because the reader keeps its own position. If it gives fewer samples
    // than asked, the rest of out stays zero, which is the silence after the file's end.
    void generate(std::int16_t* out, std::uint64_t, std::size_t frames) override
    {
        m_block.clear();
        m_reader->read(m_block, frames);
        for (std::size_t i = 0; i < m_block.size(); ++i)
            out[i] = saturatedInt16(m_block[i]);
    }

    std::string m_address;
    std::unique_ptr<ItemPcmReader> m_reader;
    std::vector<float> m_block;
};

// The capture device: SDL's thread hands over what it captured.
class SdlMicrophone final : public Microphone {
public:
    // Closes the device before the members go, since the callback uses m_lock and m_captured.
    ~SdlMicrophone() override { stop(); }

    bool start(PcmFormat format, std::string* error) override
    {
        // A second start closes the device of the first, whose id would otherwise be overwritten
        // and lost.
        stop();
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want {};
        want.freq = format.sampleRate;
        // Signed 16-bit in the machine's byte order, so the callback can read the bytes as int16_t
        // directly.
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = 1024;
        want.callback = &SdlMicrophone::callback;
        want.userdata = this;
        SDL_AudioSpec have {};
        // SDL converts from what the hardware gives to the format asked for.
        m_device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (m_device == 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        // SDL opens devices paused; capturing begins here.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void stop() override
    {
        // Takes no lock on purpose: closing waits for a running callback, and that callback may be
        // waiting for m_lock. What was captured stays in m_captured, so a read after the stop
        // still gets it.
        if (m_device != 0) {
            // Once closed, no callback runs or follows.
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
    }

    void read(std::vector<std::int16_t>& out) override
    {
        fnd::LockGuard guard(m_lock);
        out.insert(out.end(), m_captured.begin(), m_captured.end());
        m_captured.clear();
    }

private:
    static void callback(void* self, std::uint8_t* stream, int length)
    {
        auto* mic = static_cast<SdlMicrophone*>(self);
        const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
        fnd::LockGuard guard(mic->m_lock);
        // The length is in bytes: 4096 bytes are 2048 samples, or 1024 stereo frames.
        mic->m_captured.insert(mic->m_captured.end(), samples,
            samples + static_cast<std::size_t>(length) / sizeof(std::int16_t));
    }

    SDL_AudioDeviceID m_device {0};
    fnd::Mutex m_lock;
    std::vector<std::int16_t> m_captured RT_GUARDED_BY(m_lock);
};

std::optional<double> number(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number, so "440Hz" and an empty text fail. from_chars also
    // accepts "inf" and "nan", which the last test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Nothing is opened here: a file that cannot be read or a missing device shows up in start().
std::unique_ptr<Microphone> Microphone::create(std::string_view source, std::string* error)
{
    if (source == "sdl")
        return std::make_unique<SdlMicrophone>();
    if (source == "silence")
        return std::make_unique<SilentMicrophone>();
    if (source.starts_with("file:") && source.size() > 5)
        return std::make_unique<FileMicrophone>(std::string(source.substr(5)));
    if (source.starts_with("tone:")) {
        const std::string_view rest = source.substr(5);
        const auto colon = rest.find(':');
        const auto frequency = number(rest.substr(0, colon));
        // "tone:440" has no second colon and gets -12, while "tone:440:" has an empty level and is
        // refused. A level above 0 is refused too, which keeps the peak within full scale.
        const auto level
            = colon == std::string_view::npos ? std::optional<double>(-12.0) : number(rest.substr(colon + 1));
        if (frequency && *frequency > 0 && level && *level <= 0)
            return std::make_unique<ToneMicrophone>(*frequency, *level);
    }
    if (error)
        *error = "unknown microphone source: " + std::string(source);
    return nullptr;
}

std::unique_ptr<Microphone> Microphone::fromSettings(std::string* error)
{
    return create(fnd::Settings::shared().string(kMicrophoneSourceSetting), error);
}

} // namespace audio
