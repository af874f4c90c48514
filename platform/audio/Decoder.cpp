#include "audio/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

void quietLibraryLog()
{
    static std::once_flag once;
    std::call_once(
        once, [] { av_log_set_level(std::getenv("RT_AUDIO_LOG") ? AV_LOG_WARNING : AV_LOG_QUIET); });
}

AVCodecID pcmCodec(const StreamBasicDescription& f)
{
    const bool isFloat = f.formatFlags & formatFlag::IsFloat;
    const bool big = f.formatFlags & formatFlag::IsBigEndian;
    const bool isSigned = f.formatFlags & formatFlag::IsSignedInteger;
    if (f.formatFlags & formatFlag::IsNonInterleaved)
        return AV_CODEC_ID_NONE;
    if (f.channelsPerFrame == 0 || f.bytesPerFrame != (f.bitsPerChannel + 7) / 8 * f.channelsPerFrame)
        return AV_CODEC_ID_NONE;
    if (isFloat) {
        if (f.bitsPerChannel == 32)
            return big ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        if (f.bitsPerChannel == 64)
            return big ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
        return AV_CODEC_ID_NONE;
    }
    switch (f.bitsPerChannel) {
    case 8:
        return isSigned ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
    case 16:
        return big ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case 24:
        return big ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case 32:
        return big ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

AVCodecID codecOf(const StreamBasicDescription& f)
{
    switch (f.formatID) {
    case format::MPEGLayer1:
        return AV_CODEC_ID_MP1;
    case format::MPEGLayer2:
        return AV_CODEC_ID_MP2;
    case format::MPEGLayer3:
        return AV_CODEC_ID_MP3;
    case format::MPEG4AAC:
    case format::MPEG4AAC_HE:
    case format::MPEG4AAC_HE_V2:
        return AV_CODEC_ID_AAC;
    case format::AC3:
    case format::AC3_60958:
        return AV_CODEC_ID_AC3;
    case format::EnhancedAC3:
        return AV_CODEC_ID_EAC3;
    case format::ALaw:
        return AV_CODEC_ID_PCM_ALAW;
    case format::ULaw:
        return AV_CODEC_ID_PCM_MULAW;
    case format::FLAC:
        return AV_CODEC_ID_FLAC;
    case format::Opus:
        return AV_CODEC_ID_OPUS;
    case format::AppleLossless:
        return AV_CODEC_ID_ALAC;
    case format::LinearPCM:
        return pcmCodec(f);
    default:
        return AV_CODEC_ID_NONE;
    }
}

// For formats whose every frame has the same size: that size.
std::uint32_t constantFrameBytes(const StreamBasicDescription& f)
{
    if (f.formatID == format::LinearPCM || f.formatID == format::ALaw || f.formatID == format::ULaw)
        return f.bytesPerFrame ? f.bytesPerFrame : f.channelsPerFrame;
    return 0;
}

} // namespace

bool Decoder::canDecode(const StreamBasicDescription& format)
{
    const AVCodecID id = codecOf(format);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

std::unique_ptr<Decoder> Decoder::create(
    const StreamBasicDescription& format, const fnd::Data& magicCookie, PcmFormat output)
{
    const AVCodecID id = codecOf(format);
    if (id == AV_CODEC_ID_NONE || output.sampleRate <= 0 || output.channels <= 0)
        return nullptr;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters)
        return nullptr;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = id;
    parameters->sample_rate = static_cast<int>(format.sampleRate);
    if (format.channelsPerFrame > 0)
        av_channel_layout_default(&parameters->ch_layout, static_cast<int>(format.channelsPerFrame));
    if (format.bytesPerPacket > 0)
        parameters->block_align = static_cast<int>(format.bytesPerPacket);
    parameters->bits_per_coded_sample = static_cast<int>(format.bitsPerChannel);
    if (!magicCookie.empty()) {
        parameters->extradata
            = static_cast<std::uint8_t*>(av_mallocz(magicCookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters->extradata) {
            std::memcpy(parameters->extradata, magicCookie.data(), magicCookie.size());
            parameters->extradata_size = static_cast<int>(magicCookie.size());
        }
    }
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->m_output = output;
    decoder->m_pcmFrameBytes = constantFrameBytes(format);
    const bool opened = decoder->open(*parameters);
    avcodec_parameters_free(&parameters);
    return opened ? std::move(decoder) : nullptr;
}

std::unique_ptr<Decoder> Decoder::create(const AVCodecParameters& parameters, PcmFormat output)
{
    if (output.sampleRate <= 0 || output.channels <= 0)
        return nullptr;
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->m_output = output;
    if (parameters.block_align > 0 && av_get_bits_per_sample(parameters.codec_id) > 0)
        decoder->m_pcmFrameBytes = static_cast<std::uint32_t>(parameters.block_align);
    return decoder->open(parameters) ? std::move(decoder) : nullptr;
}

bool Decoder::open(const AVCodecParameters& parameters)
{
    quietLibraryLog();
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return false;
    m_codec = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame)
        return false;
    if (avcodec_parameters_to_context(m_codec, &parameters) < 0)
        return false;
    // The packet time base is only used for side data; samples are counted, not timed.
    m_codec->pkt_timebase = AVRational {1, std::max(parameters.sample_rate, 1)};
    return avcodec_open2(m_codec, codec, nullptr) >= 0;
}

Decoder::~Decoder()
{
    swr_free(&m_converter);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
}

bool Decoder::decode(const std::uint8_t* bytes, std::size_t size, std::vector<float>& out)
{
    if (m_pcmFrameBytes > 0) {
        // Whole frames only; the rest waits for the next bytes.
        m_pcmCarry.insert(m_pcmCarry.end(), bytes, bytes + size);
        const std::size_t whole = m_pcmCarry.size() / m_pcmFrameBytes * m_pcmFrameBytes;
        if (whole == 0)
            return true;
        const bool sent = sendPacket(m_pcmCarry.data(), whole);
        m_pcmCarry.erase(m_pcmCarry.begin(), m_pcmCarry.begin() + static_cast<std::ptrdiff_t>(whole));
        return sent && receiveFrames(out);
    }
    if (size == 0)
        return true;
    return sendPacket(bytes, size) && receiveFrames(out);
}

bool Decoder::sendPacket(const std::uint8_t* bytes, std::size_t size)
{
    // libavcodec may read a little past the end of a packet: copy it with zeroed padding.
    m_scratch.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_scratch.data(), bytes, size);
    std::memset(m_scratch.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_scratch.data();
    m_packet->size = static_cast<int>(size);
    // Every frame is received after each packet, so the codec never refuses a packet for being full.
    const int sent = avcodec_send_packet(m_codec, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0) {
        ++m_errors;
        return false;
    }
    return true;
}

bool Decoder::receiveFrames(std::vector<float>& out)
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            ++m_errors;
            return false;
        }
        const bool converted = convert(*m_frame, out);
        av_frame_unref(m_frame);
        if (!converted)
            return false;
    }
}

bool Decoder::convert(const AVFrame& frame, std::vector<float>& out)
{
    AVChannelLayout input {};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&input, &frame.ch_layout);
    else
        av_channel_layout_default(&input, std::max(frame.ch_layout.nb_channels, 1));
    const std::uint64_t mask = input.order == AV_CHANNEL_ORDER_NATIVE ? input.u.mask : 0;
    m_decodedRate = frame.sample_rate;
    m_decodedChannels = input.nb_channels;
    if (!m_converter || m_converterRate != frame.sample_rate || m_converterFormat != frame.format
        || m_converterLayout != mask || m_converterChannels != input.nb_channels) {
        // A new layout (HE-AAC switching on its SBR layer after the first frame): what the old converter
        // holds is let out first.
        if (m_converter)
            flushConverter(out);
        swr_free(&m_converter);
        AVChannelLayout output {};
        av_channel_layout_default(&output, m_output.channels);
        const int made = swr_alloc_set_opts2(&m_converter, &output, AV_SAMPLE_FMT_FLT, m_output.sampleRate,
            &input, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&output);
        if (made < 0 || swr_init(m_converter) < 0) {
            swr_free(&m_converter);
            av_channel_layout_uninit(&input);
            ++m_errors;
            return false;
        }
        m_converterRate = frame.sample_rate;
        m_converterFormat = frame.format;
        m_converterLayout = mask;
        m_converterChannels = input.nb_channels;
    }
    av_channel_layout_uninit(&input);
    const int room = swr_get_out_samples(m_converter, frame.nb_samples);
    if (room <= 0)
        return true;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(room) * static_cast<std::size_t>(m_output.channels));
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int made = swr_convert(
        m_converter, &target, room, const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    out.resize(
        start + static_cast<std::size_t>(std::max(made, 0)) * static_cast<std::size_t>(m_output.channels));
    return made >= 0;
}

void Decoder::flushConverter(std::vector<float>& out)
{
    if (!m_converter)
        return;
    for (;;) {
        const int room = swr_get_out_samples(m_converter, 0);
        if (room <= 0)
            return;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(room) * static_cast<std::size_t>(m_output.channels));
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int made = swr_convert(m_converter, &target, room, nullptr, 0);
        out.resize(start
            + static_cast<std::size_t>(std::max(made, 0)) * static_cast<std::size_t>(m_output.channels));
        if (made <= 0)
            return;
    }
}

void Decoder::drain(std::vector<float>& out)
{
    m_pcmCarry.clear();
    if (avcodec_send_packet(m_codec, nullptr) >= 0)
        receiveFrames(out);
    flushConverter(out);
    avcodec_flush_buffers(m_codec);
    swr_free(&m_converter);
}

void Decoder::reset()
{
    m_pcmCarry.clear();
    avcodec_flush_buffers(m_codec);
    swr_free(&m_converter);
}

} // namespace audio
