/*
 * Hooks a tap into the null sink and appends each block it gets to the file as 16-bit samples.
 * After every block the header is rewritten with the new sizes and the file flushed. The file is
 * opened, given an empty header and tapped before the thread starts, so the first block finds
 * everything ready.
 */
#include "audio/WavFileSink.h"

#include "audio/Pcm.h"
#include "audio/WaveFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace audio {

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
    // The tap is kept by the sink itself, so a shared pointer here would make the sink own itself
    // and never be destroyed.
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
    const auto channels = static_cast<std::uint32_t>(format().channels);
    const auto frameBytes = 2 * std::uint64_t {channels};
    const auto header = wave::header(linearPCM16(format().sampleRate, channels),
        std::min<std::uint64_t>(m_dataBytes, 0xFFFFFFFFu - 36), m_dataBytes / frameBytes);
    // The header's length depends on the format alone, so rewriting it covers exactly the old one.
    // The position then returns to the end, where the next block belongs.
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fseek(m_file, 0, SEEK_END);
}

void WavFileSink::write(const float* samples, std::size_t frames)
{
    const std::size_t count = frames * static_cast<std::size_t>(format().channels);
    // Two bytes per sample: 1024 stereo frames are 2048 samples and 4096 bytes.
    std::vector<std::uint8_t> bytes(count * 2);
    toInt16LE(samples, count, bytes.data());
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    // Raised before writeHeader, which takes its sizes from it.
    m_dataBytes += bytes.size();
    writeHeader();
    std::fflush(m_file);
}

} // namespace audio
