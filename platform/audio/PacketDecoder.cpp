/*
 * Decodes compressed or PCM packets with libavcodec and appends them to a float vector at the
 * caller's rate and channel count. Both create() functions fill a codec context, one from
 * ready-made parameters and one from a stream description with its cookie, and then share open().
 * decode() sends one packet and lets receive() collect all frames it yields, passing them through
 * a resampler made at the first frame. finish() comes last: it drains codec and resampler, after
 * which libavcodec takes no more packets.
 */
#include "audio/PacketDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <limits>

namespace audio {

namespace {

// Maps a stream description to a libavcodec decoder. AV_CODEC_ID_NONE stands for an unsupported
// layout and makes create() return null, as no decoder is found for it.
AVCodecID codecOf(const StreamBasicDescription& f)
{
    switch (f.formatID) {
    case format::MPEG4AAC:
    case format::MPEG4AAC_HE:
    case format::MPEG4AAC_HE_V2:
        return AV_CODEC_ID_AAC;
    case format::MPEGLayer3:
        return AV_CODEC_ID_MP3;
    case format::ALaw:
        return AV_CODEC_ID_PCM_ALAW;
    case format::ULaw:
        return AV_CODEC_ID_PCM_MULAW;
    case format::LinearPCM: {
        const bool isFloat = f.formatFlags & formatFlag::IsFloat;
        const bool big = f.formatFlags & formatFlag::IsBigEndian;
        // Non-interleaved samples are refused, since the PCM decoders chosen below read channels
        // interleaved.
        if (f.formatFlags & formatFlag::IsNonInterleaved)
            return AV_CODEC_ID_NONE;
        switch (f.bitsPerChannel) {
        case 8:
            return f.formatFlags & formatFlag::IsSignedInteger ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
        case 16:
            return big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
        case 24:
            return big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
        case 32:
            if (isFloat)
                return big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
            return big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
        case 64:
            return isFloat ? (big ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE) : AV_CODEC_ID_NONE;
        default:
            return AV_CODEC_ID_NONE;
        }
    }
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

std::unique_ptr<PacketDecoder> PacketDecoder::create(
    const AVCodecParameters& parameters, int outRate, int outChannels)
{
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return nullptr;
    // Owned from the start, so each early return below releases the context through the
    // destructor.
    std::unique_ptr<PacketDecoder> decoder(new PacketDecoder);
    decoder->m_context = avcodec_alloc_context3(codec);
    if (!decoder->m_context || avcodec_parameters_to_context(decoder->m_context, &parameters) < 0)
        return nullptr;
    if (!decoder->open(outRate, outChannels))
        return nullptr;
    return decoder;
}

std::unique_ptr<PacketDecoder> PacketDecoder::create(
    const StreamBasicDescription& format, const fnd::Data& magicCookie, int outRate, int outChannels)
{
    const AVCodec* codec = avcodec_find_decoder(codecOf(format));
    if (!codec || format.sampleRate < 1 || format.channelsPerFrame < 1)
        return nullptr;
    std::unique_ptr<PacketDecoder> decoder(new PacketDecoder);
    AVCodecContext* c = decoder->m_context = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    c->sample_rate = static_cast<int>(std::lround(format.sampleRate));
    av_channel_layout_default(&c->ch_layout, static_cast<int>(format.channelsPerFrame));
    if (!magicCookie.empty()) {
        // Allocated with libavutil because avcodec_free_context() frees it. The zeroed padding is
        // there for bitstream readers that read past the end, and extradata_size leaves it out.
        c->extradata
            = static_cast<std::uint8_t*>(av_mallocz(magicCookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata)
            return nullptr;
        std::memcpy(c->extradata, magicCookie.data(), magicCookie.size());
        c->extradata_size = static_cast<int>(magicCookie.size());
    }
    if (!decoder->open(outRate, outChannels))
        return nullptr;
    return decoder;
}

bool PacketDecoder::open(int outRate, int outChannels)
{
    // NaN means no time is known; it stays so if the first frame carries no timestamp.
    m_firstFrameTime = std::numeric_limits<double>::quiet_NaN();
    m_outRate = outRate;
    m_outChannels = outChannels;
    // Timestamps count samples: 0.5 seconds at 44100 Hz is 22050. Parameters without a sample rate
    // fall back to microseconds.
    m_timeBase = m_context->sample_rate > 0 ? m_context->sample_rate : 1000000;
    m_context->pkt_timebase = AVRational {1, m_timeBase};
    if (avcodec_open2(m_context, m_context->codec, nullptr) < 0)
        return false;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    return m_packet && m_frame;
}

PacketDecoder::~PacketDecoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
}

bool PacketDecoder::decode(
    const std::uint8_t* bytes, std::size_t size, double seconds, std::vector<float>& out)
{
    // Nothing to decode is a success that leaves out unchanged.
    if (size == 0)
        return true;
    // The packet gets its own padded copy, as libavcodec needs readable bytes beyond the payload
    // and the caller's array need not have them.
    if (av_new_packet(m_packet, static_cast<int>(size)) < 0)
        return false;
    std::memcpy(m_packet->data, bytes, size);
    m_packet->pts = std::isfinite(seconds) ? std::llround(seconds * m_timeBase) : AV_NOPTS_VALUE;
    m_packet->dts = m_packet->pts;
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The decoder keeps its own reference to what it needs, so m_packet can be emptied for the
    // next call even when sending failed.
    av_packet_unref(m_packet);
    return sent >= 0 && receive(out);
}

bool PacketDecoder::finish(std::vector<float>& out)
{
    // A null packet marks the end of the stream, and the codec then gives out the frames it was
    // holding back.
    if (avcodec_send_packet(m_context, nullptr) < 0 || !receive(out))
        return false;
    // The resampler's tail follows the last frame. If no frame ever came there is no resampler,
    // and that counts as success.
    return !m_resampler || m_resampler->flush(out);
}

bool PacketDecoder::receive(std::vector<float>& out)
{
    for (;;) {
        const int got = avcodec_receive_frame(m_context, m_frame);
        // Both end the loop normally: EAGAIN when the codec wants another packet, EOF when it is
        // drained. Reading until then leaves room for the next packet.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return false;
        if (!m_sawFrame) {
            m_sawFrame = true;
            // The inverse of the conversion in decode(): 22050 over a base of 44100 gives 0.5
            // seconds.
            if (m_frame->best_effort_timestamp != AV_NOPTS_VALUE)
                m_firstFrameTime = static_cast<double>(m_frame->best_effort_timestamp) / m_timeBase;
        }
        if (!m_resampler) {
            // Made from the decoded frame, not from the declared format, because the two can
            // differ: HE-AAC may come out at twice its declared rate.
            m_resampler = PcmResampler::create(m_frame->sample_rate, m_frame->ch_layout.nb_channels,
                m_frame->format, m_outRate, m_outChannels);
            if (!m_resampler) {
                av_frame_unref(m_frame);
                return false;
            }
        }
        const bool converted = m_resampler->convert(m_frame->extended_data, m_frame->nb_samples, out);
        av_frame_unref(m_frame);
        // Sound from earlier frames of the same call stays in out when a later one fails.
        if (!converted)
            return false;
    }
}

} // namespace audio
