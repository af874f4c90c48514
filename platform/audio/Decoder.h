#pragma once

// audio::Decoder: one libavcodec decoder with a libswresample converter behind it, turning a stream's
// packets into interleaved 32-bit float PCM at the rate and channel count a sink or a writer wants. The
// output queue, the whole-file player and the converter each own one; it is the one place where stored
// audio becomes samples.
//
// Easy to get wrong: linear PCM arrives cut at any byte (a streamer fills its buffers by size, not by
// frame), so the decoder keeps a partial frame until the rest comes; and a jump in the stream (a seek)
// must reset() it, or the codec's overlap and the converter's delay join audio from two places. Not
// thread-safe: its owner serialises calls.

#include "audio/AudioFormat.h"

#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace audio {

// Interleaved 32-bit float samples.
struct PcmFormat {
    int sampleRate {44100};
    int channels {2};
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

class Decoder {
public:
    // A decoder for a stream described in the audio layer's terms: MPEG audio, AAC (raw frames with the
    // AudioSpecificConfig as the cookie, or ADTS frames), AC-3, E-AC-3, linear PCM, A-law and µ-law, and the
    // formats MediaFile names (FLAC, Opus, ALAC) when a cookie describes them. None when there is no
    // decoder for it.
    static std::unique_ptr<Decoder> create(
        const StreamBasicDescription& format, const fnd::Data& magicCookie, PcmFormat output);
    // A decoder for a stream of an open MediaFile.
    static std::unique_ptr<Decoder> create(const AVCodecParameters& parameters, PcmFormat output);
    static bool canDecode(const StreamBasicDescription& format);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes one packet (for linear PCM: any run of bytes) and appends its frames to out. False when the
    // codec refused the packet; what it decoded before stays valid.
    bool decode(const std::uint8_t* bytes, std::size_t size, std::vector<float>& out);
    // Appends what the codec and the converter still hold (at the end of the stream); the decoder is then
    // ready for a new stream.
    void drain(std::vector<float>& out);
    // Forgets what the codec and the converter hold, and any partial PCM frame (after a jump).
    void reset();

    PcmFormat outputFormat() const { return m_output; }
    // The rate the codec itself produces once it has decoded a frame (HE-AAC: twice its core rate); 0 before.
    int decodedSampleRate() const { return m_decodedRate; }
    int decodedChannels() const { return m_decodedChannels; }
    // Packets refused so far.
    std::uint64_t errorCount() const { return m_errors; }

private:
    Decoder() = default;
    bool open(const AVCodecParameters& parameters);
    bool receiveFrames(std::vector<float>& out);
    bool convert(const AVFrame& frame, std::vector<float>& out);
    void flushConverter(std::vector<float>& out);
    bool sendPacket(const std::uint8_t* bytes, std::size_t size);

    PcmFormat m_output;
    AVCodecContext* m_codec {nullptr};
    AVPacket* m_packet {nullptr};
    AVFrame* m_frame {nullptr};
    SwrContext* m_converter {nullptr};
    int m_converterRate {0};
    int m_converterFormat {-1};
    std::uint64_t m_converterLayout {0};
    int m_converterChannels {0};
    int m_decodedRate {0};
    int m_decodedChannels {0};
    std::uint32_t m_pcmFrameBytes {0}; // for linear PCM: bytes per frame, so that partial frames wait
    fnd::Data m_pcmCarry;
    std::vector<std::uint8_t> m_scratch; // a packet with libavcodec's padding after it
    std::uint64_t m_errors {0};
};

} // namespace audio
