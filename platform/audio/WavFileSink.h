#pragma once

// audio::WavFileSink: a null sink on the steady clock that writes what it plays to a WAVE file (16-bit
// PCM), in real time, so that a run without speakers leaves a file to listen to. The file's sizes are
// filled in as it grows, so it is a whole file at every moment.

#include "audio/NullSink.h"

#include <cstdio>
#include <memory>
#include <string>

namespace audio {

class WavFileSink : public NullSink {
public:
    // None when the file cannot be made. It plays on the steady clock unless given another (tests).
    static std::shared_ptr<WavFileSink> create(const std::string& path, PcmFormat format, std::string* error,
        std::shared_ptr<fnd::Clock> clock = nullptr);
    ~WavFileSink() override;

    std::uint64_t writtenFrames() const;

private:
    explicit WavFileSink(Options options);
    void write(const float* samples, std::size_t frames);
    void writeHeader();

    std::FILE* m_file {nullptr};
    std::uint64_t m_dataBytes {0}; // only the sink's thread touches the file
};

} // namespace audio
