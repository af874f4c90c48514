#pragma once

// audio::PacketDecoder: compressed (or linear PCM) packets in, interleaved 32-bit float out at a chosen
// rate and channel count (PcmResampler's channel rule), on libavcodec. The composition reader decodes its
// sources with it, and the converter service its compressed input.
//
// Easy to get wrong: a decoder error is a failure, not a packet to skip, so that a damaged source ends its
// reading as failed instead of yielding a shorter sound that looks whole.

#include "audio/AudioFormat.h"
#include "audio/PcmResampler.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace audio {

class PacketDecoder {
public:
    // For a stream of a media file (MediaFile::codecParameters).
    static std::unique_ptr<PacketDecoder> create(
        const AVCodecParameters& parameters, int outRate, int outChannels);
    // For packets of a stream description, with the codec's setup bytes (an AAC AudioSpecificConfig).
    static std::unique_ptr<PacketDecoder> create(
        const StreamBasicDescription& format, const fnd::Data& magicCookie, int outRate, int outChannels);
    ~PacketDecoder();
    PacketDecoder(const PacketDecoder&) = delete;
    PacketDecoder& operator=(const PacketDecoder&) = delete;

    // Decodes one packet presented at `seconds` and appends what comes out to `out`.
    bool decode(const std::uint8_t* bytes, std::size_t size, double seconds, std::vector<float>& out);
    // Drains the decoder and the resampler at the end of the packets.
    bool finish(std::vector<float>& out);
    // Presentation time of the first decoded frame; NaN before it, or when the packets had no times.
    double firstFrameTime() const { return m_firstFrameTime; }

private:
    PacketDecoder() = default;
    bool open(int outRate, int outChannels);
    bool receive(std::vector<float>& out);

    AVCodecContext* m_context {nullptr};
    AVPacket* m_packet {nullptr};
    AVFrame* m_frame {nullptr};
    std::unique_ptr<PcmResampler> m_resampler;
    int m_outRate {0};
    int m_outChannels {0};
    int m_timeBase {0}; // packet times are counted in 1/m_timeBase s
    double m_firstFrameTime {0};
    bool m_sawFrame {false};
};

} // namespace audio
