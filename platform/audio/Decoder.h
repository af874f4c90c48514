#pragma once

// audio::Decoder: one libavcodec decoder with a libswresample converter behind it, turning a stream's
// packets into interleaved 32-bit float PCM at the rate and channel count a sink, a mix or an encoder
// wants. The output queue, the whole-file player, the stream parser (to tell HE-AAC), the composition
// reader and the converter service each own one: it is the one place where stored audio becomes samples.
//
// The channel rule is the same for all of them: mono to stereo puts the one channel on both at full level
// (a mono ring sounds on a stereo device as loud as its file says, and a mix adds it at the gain its track
// asks for); stereo to mono takes the mean of the two (a full-scale stereo signal stays full scale, and
// nothing can exceed it); other counts follow libswresample's standard matrix.
//
// Easy to get wrong: linear PCM arrives cut at any byte (a streamer fills its buffers by size, not by
// frame), so the decoder keeps a partial frame until the rest comes; a jump in the stream (a seek) must
// reset() it, or the codec's overlap and the converter's delay join audio from two places; and a packet
// the codec refuses is reported, so that a reader of a damaged file can fail instead of yielding a shorter
// sound that looks whole. Not thread-safe: its owner serialises calls.

#include "audio/AudioFormat.h"
#include "audio/Pcm.h"

#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct AVChannelLayout;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace audio {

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

    // Decodes one packet (for linear PCM: any run of bytes), presented at `seconds` when the stream has
    // times, and appends its frames to out. False when the codec or the converter failed; what was decoded
    // before stays valid.
    bool decode(const std::uint8_t* bytes, std::size_t size, std::vector<float>& out,
        double seconds = std::numeric_limits<double>::quiet_NaN());
    // Appends what the codec and the converter still hold (at the end of the stream); the decoder is then
    // ready for a new stream. False when the codec failed on the way.
    bool drain(std::vector<float>& out);
    // Forgets what the codec and the converter hold, and any partial PCM frame (after a jump).
    void reset();

    PcmFormat outputFormat() const { return m_output; }
    // The rate the codec itself produces once it has decoded a frame (HE-AAC: twice its core rate); 0 before.
    int decodedSampleRate() const { return m_decodedRate; }
    int decodedChannels() const { return m_decodedChannels; }
    // Presentation time (seconds) of the first frame of the stream: the first frame decoded after the
    // decoder was made, reset or drained sets it, and a drain keeps it (a short stream may give all its
    // frames there). NaN when made or reset, or when the frame's packet had no time.
    double firstFrameTime() const { return m_firstFrameTime; }
    // Packets refused so far.
    std::uint64_t errorCount() const { return m_errors; }

private:
    Decoder() = default;
    bool open(const AVCodecParameters& parameters, std::uint32_t pcmFrameBytes, PcmFormat output);
    bool sendPacket(const std::uint8_t* bytes, std::size_t size, double seconds);
    bool receiveFrames(std::vector<float>& out);
    bool convert(const AVFrame& frame, std::vector<float>& out);
    bool makeConverter(AVChannelLayout& input, int sampleFormat, int sampleRate);
    bool runConverter(const std::uint8_t* const* planes, int frames, std::vector<float>& out);

    PcmFormat m_output;
    AVCodecContext* m_codec {nullptr};
    AVPacket* m_packet {nullptr};
    AVFrame* m_frame {nullptr};
    int m_timeBase {1}; // packet times are counted in 1/m_timeBase s
    SwrContext* m_converter {nullptr};
    int m_converterRate {0};
    int m_converterFormat {-1};
    std::uint64_t m_converterLayout {0};
    int m_converterChannels {0};
    int m_decodedRate {0};
    int m_decodedChannels {0};
    bool m_sawFrame {false};
    double m_firstFrameTime {std::numeric_limits<double>::quiet_NaN()};
    std::uint32_t m_pcmFrameBytes {0}; // for linear PCM: bytes per frame, so that partial frames wait
    fnd::Data m_pcmCarry;
    double m_carryTime {std::numeric_limits<double>::quiet_NaN()}; // when the carried bytes' frame begins
    std::vector<std::uint8_t> m_scratch; // a packet with libavcodec's padding after it
    std::uint64_t m_errors {0};
};

} // namespace audio
