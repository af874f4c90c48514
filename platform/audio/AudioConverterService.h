#pragma once

// audio::AudioConverterService: converts a stream from one description to another, pulling its input
// through a callback and filling output buffers packet by packet, as the audio toolbox's converter does:
//   - decoding: linear PCM of any layout, A-law, µ-law, AAC (with its setup bytes), MP3;
//   - encoding: linear PCM (16-bit integers or 32-bit floats; a source already in the destination's
//     exact form is copied unchanged), A-law and µ-law (G.711), AAC-LC on libavcodec's native encoder;
//   - sample rate and channel conversion on the way (the decoder's channel rule).
//
// The AAC encoder takes only the bit rates its table allows for the sample rate and channel count
// (applicableEncodeBitRates, written down once in the .cpp) and refuses others, as a phone's encoder does.
// Its output starts with priming frames (primeInfo's leading frames) and ends padded to a whole frame
// (trailing frames, known once the output is drained).
//
// Easy to get wrong: zero packets out means the end of the data, and comes only after the encoder has
// been drained of every frame it still holds. Not thread-safe: one conversion, one thread.

#include "audio/AudioFormat.h"
#include "audio/ChannelLayout.h"
#include "foundation/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace audio {

class Decoder;

class AudioConverterService {
public:
    enum class Error {
        None,
        FormatNotSupported,
        PropertyNotSupported, // the property does not apply to this conversion
        BitRateNotApplicable,
        InputFailed, // the input callback reported an error
        ConversionFailed, // decoding or encoding failed
    };
    struct ValueRange {
        double minimum {0};
        double maximum {0};
    };
    struct PrimeInfo {
        std::uint32_t leadingFrames {0};
        std::uint32_t trailingFrames {0};
    };
    // What the input callback hands over; the bytes stay valid until the callback is called again.
    struct InputData {
        const std::uint8_t* bytes {nullptr};
        std::size_t byteCount {0};
        std::uint32_t packets {0}; // 0: the end of the input
        const PacketDescription* descriptions {nullptr}; // for formats of variable packet size
    };
    // Asked for `wanted` packets (it may give fewer); false for an error.
    using InputProc = std::function<bool(std::uint32_t wanted, InputData& data)>;
    struct FillResult {
        Error error {Error::None};
        std::uint32_t packets {0}; // 0 without an error: the end of the data
        std::size_t bytes {0};
    };

    // Completes a description from its format id, sample rate and channel count (and, for linear PCM, its
    // bits and flags) as far as the format fixes it. False for a format the converter does not know.
    static bool fillFormatInfo(StreamBasicDescription& description);
    // The AAC encoder's bit rates for a sample rate and channel count; empty where it cannot encode.
    static std::vector<ValueRange> applicableEncodeBitRates(double sampleRate, std::uint32_t channels);

    // None when the conversion is not supported.
    static std::unique_ptr<AudioConverterService> create(const StreamBasicDescription& source,
        const StreamBasicDescription& destination, const fnd::Data& sourceMagicCookie = {});
    ~AudioConverterService();
    AudioConverterService(const AudioConverterService&) = delete;
    AudioConverterService& operator=(const AudioConverterService&) = delete;

    const StreamBasicDescription& currentInputStreamDescription() const { return m_source; }
    const StreamBasicDescription& currentOutputStreamDescription() const { return m_destination; }

    std::vector<ValueRange> applicableEncodeBitRates() const;
    // AAC only, before the first fill.
    Error setEncodeBitRate(std::uint32_t bitsPerSecond);
    std::uint32_t encodeBitRate() const { return m_bitRate; }
    std::uint32_t maximumOutputPacketSize() const;
    // The encoder's setup bytes (AAC's AudioSpecificConfig); empty for formats without.
    fnd::Data compressionMagicCookie() const;
    PrimeInfo primeInfo() const;
    std::optional<AudioChannelLayout> outputChannelLayout() const;

    // Fills `out` (of `outSize` bytes) with up to maxPackets packets; descriptions are filled for a
    // destination of variable packet size.
    FillResult fillComplexBuffer(const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out,
        std::size_t outSize, PacketDescription* descriptions);

private:
    enum class Kind { PassThrough, Linear16, LinearFloat32, ALaw, ULaw, AAC };

    AudioConverterService() = default;
    bool openEncoder();
    void closeEncoder();
    // Pulls input until `frames` decoded frames wait, or the input has ended.
    Error pull(const InputProc& input, std::size_t frames);
    std::size_t pendingFrames() const { return m_pcm.size() / m_channels - m_head; }
    void consume(std::size_t frames);
    FillResult fillPassThrough(
        const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize);
    FillResult fillConstant(
        const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize);
    FillResult fillAAC(const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out,
        std::size_t outSize, PacketDescription* descriptions);
    Error encodeNext(const InputProc& input);

    StreamBasicDescription m_source;
    StreamBasicDescription m_destination;
    Kind m_kind {Kind::PassThrough};
    int m_channels {1}; // of the destination
    std::unique_ptr<Decoder> m_decoder;
    std::vector<float> m_pcm; // decoded frames waiting, interleaved; the first at m_head
    std::size_t m_head {0};
    bool m_inputEnded {false};
    bool m_started {false};

    // AAC
    AVCodecContext* m_encoder {nullptr};
    AVFrame* m_frame {nullptr};
    AVPacket* m_packet {nullptr};
    std::uint32_t m_bitRate {0};
    std::deque<fnd::Data> m_encoded; // packets received and not yet handed out
    std::int64_t m_framesIn {0};
    std::int64_t m_packetsOut {0};
    bool m_flushing {false};
    bool m_drained {false};
};

} // namespace audio
