#include "audio/WavFileSink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace audio {

namespace {

void put16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v)
{
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

std::shared_ptr<WavFileSink> WavFileSink::create(
    const std::string& path, PcmFormat format, std::string* error, std::shared_ptr<fnd::Clock> clock)
{
    Options options;
    options.format = format;
    options.pollInterval = clock ? 0.001 : 0;
    options.clock = clock ? std::move(clock) : std::make_shared<fnd::SteadyClock>();
    options.keepRecording = false;
    std::shared_ptr<WavFileSink> sink(new WavFileSink(std::move(options)));
    sink->m_file = std::fopen(path.c_str(), "wb");
    if (!sink->m_file) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    sink->writeHeader();
    WavFileSink* self = sink.get();
    sink->setTap([self](const float* samples, std::size_t frames) { self->write(samples, frames); });
    sink->startThread();
    return sink;
}

WavFileSink::WavFileSink(Options options)
    : NullSink(std::move(options))
{
}

WavFileSink::~WavFileSink()
{
    setTap({});
    if (m_file)
        std::fclose(m_file);
}

std::uint64_t WavFileSink::writtenFrames() const
{
    return playedFrames();
}

void WavFileSink::writeHeader()
{
    const auto channels = static_cast<std::uint16_t>(format().channels);
    const auto rate = static_cast<std::uint32_t>(format().sampleRate);
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_dataBytes, 0xFFFFFFFFu - 36));
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(header + 4, 36 + data);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, channels);
    put32(header + 24, rate);
    put32(header + 28, rate * channels * 2);
    put16(header + 32, static_cast<std::uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, m_file);
    std::fseek(m_file, 0, SEEK_END);
}

void WavFileSink::write(const float* samples, std::size_t frames)
{
    const std::size_t count = frames * static_cast<std::size_t>(format().channels);
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto value
            = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
        put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(value));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    m_dataBytes += bytes.size();
    writeHeader();
    std::fflush(m_file);
}

} // namespace audio
