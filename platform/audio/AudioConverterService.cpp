/*
 * Turns an input stream into linear PCM, G.711 or AAC packets. The destination settles the
 * conversion once, in create, and each fill then follows that choice. Except for a straight copy,
 * input from the callback goes through the decoder into a shared queue of interleaved floats
 * already at the destination's rate and channel count; from there it is either written out sample
 * by sample or cut into frames for the AAC encoder. Fills carry on from the state the last one
 * left: waiting samples, encoded packets not yet handed out, and flags for the end of input and of
 * the encoder. The AAC bit rate has to be chosen before the first fill, and the trailing padding
 * is known only after the last.
 */
#include "audio/AudioConverterService.h"

#include "audio/AdtsFramer.h"
#include "audio/Decoder.h"
#include "audio/Ffmpeg.h"
#include "audio/Pcm.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

// Both the size of the frames fed to the encoder and the packet length primeInfo counts with, so
// the two must stay equal.
constexpr std::uint32_t kAACFrames = 1024;
// An AAC frame carries at most 6144 bits per channel.
constexpr std::uint32_t kAACMaxBytesPerChannel = 6144 / 8;
// Source packets asked for at a time: about 0.1 s of linear PCM, a handful of compressed packets.
constexpr std::uint32_t kLinearPull = 4096;
constexpr std::uint32_t kCompressedPull = 8;

// The AAC encoder's bit rates, in bits per second, by sample rate: the range for one channel and for two;
// more channels take the stereo range per pair. A rate between rows takes the row below it.
struct BitRateRow {
    int sampleRate;
    int monoMin, monoMax;
    int stereoMin, stereoMax;
};
// Rows must stay in ascending order of rate: the lookup keeps the last row that is not above the
// wanted rate.
constexpr BitRateRow kAACBitRates[] = {
    {7350, 8000, 24000, 16000, 48000},
    {8000, 8000, 24000, 16000, 48000},
    {11025, 8000, 32000, 16000, 64000},
    {12000, 8000, 32000, 16000, 64000},
    {16000, 12000, 48000, 24000, 96000},
    {22050, 16000, 64000, 32000, 128000},
    {24000, 16000, 64000, 32000, 128000},
    {32000, 24000, 96000, 48000, 192000},
    {44100, 32000, 256000, 64000, 320000},
    {48000, 32000, 256000, 64000, 320000},
};

bool isAAC(FourCC id)
{
    return id == format::MPEG4AAC;
}

bool isCompanded(FourCC id)
{
    return id == format::ALaw || id == format::ULaw;
}

// Looks at two flags only; sample type and width are checked by the caller.
bool isInterleavedLittleEndian(const StreamBasicDescription& d)
{
    return !(d.formatFlags & (formatFlag::IsBigEndian | formatFlag::IsNonInterleaved));
}

// G.711: a 16-bit sample as 8 bits, 13-bit magnitude in segments of doubling step; even bits inverted.
std::uint8_t toALaw(std::int16_t sample)
{
    // For example 1000 gives 125, which lies in segment 2 (64 to 127); the mantissa is (125 >> 2)
    // & 15 = 15, so the code is 0x2F ^ 0xD5 = 0xFA.
    int magnitude = sample >> 3; // 13 bits
    std::uint8_t toggle = 0xD5; // positive: sign bit set
    if (magnitude < 0) {
        toggle = 0x55;
        // The extra -1 maps -1 to 0 and -4096 to 4095, so the most negative sample still fits the
        // top segment.
        magnitude = -magnitude - 1;
    }
    int segment = 0;
    while (segment < 8 && magnitude > (0x20 << segment) - 1)
        ++segment;
    if (segment >= 8)
        return static_cast<std::uint8_t>(0x7F ^ toggle);
    // The two lowest segments share one step size, hence the same shift by 1 for both.
    const int mantissa = segment < 2 ? (magnitude >> 1) & 0x0F : (magnitude >> segment) & 0x0F;
    return static_cast<std::uint8_t>(((segment << 4) | mantissa) ^ toggle);
}

// G.711 µ-law: biased 14-bit magnitude, segments of doubling step, all bits inverted.
std::uint8_t toULaw(std::int16_t sample)
{
    // The clip is chosen so that 32635 + 132 = 32767 stays within 15 bits. The bias guarantees
    // that bit 7 or a higher one is set, which gives even silence a segment: 0 becomes 132,
    // segment 0, mantissa 0, code 0xFF.
    constexpr int bias = 0x84, clip = 32635;
    int magnitude = sample;
    std::uint8_t sign = 0;
    if (magnitude < 0) {
        magnitude = -magnitude;
        sign = 0x80;
    }
    magnitude = std::min(magnitude, clip) + bias;
    int segment = 7;
    // Finds the highest set bit. A sample of 1000 becomes 1132, whose top bit is 0x400, so segment
    // is 3; the mantissa is (1132 >> 6) & 15 = 1 and the code is ~0x31 = 0xCE.
    for (int mask = 0x4000; segment > 0 && !(magnitude & mask); mask >>= 1)
        --segment;
    const int mantissa = (magnitude >> (segment + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (segment << 4) | mantissa));
}

} // namespace

// Overwrites the derived fields whatever they held before. When it returns false the description
// is unchanged, as each check comes before the first write on its path.
bool AudioConverterService::fillFormatInfo(StreamBasicDescription& d)
{
    if (d.sampleRate <= 0 || d.channelsPerFrame == 0)
        return false;
    if (isAAC(d.formatID)) {
        d.formatFlags = 0;
        // Zero sizes mark packets whose length varies, so a reader of such a stream needs packet
        // descriptions.
        d.bytesPerPacket = 0;
        d.framesPerPacket = kAACFrames;
        d.bytesPerFrame = 0;
        d.bitsPerChannel = 0;
        return true;
    }
    if (isCompanded(d.formatID)) {
        d.formatFlags = 0;
        d.bitsPerChannel = 8;
        d.bytesPerFrame = d.channelsPerFrame;
        d.bytesPerPacket = d.channelsPerFrame;
        d.framesPerPacket = 1;
        return true;
    }
    if (d.formatID == format::LinearPCM) {
        if (d.bitsPerChannel == 0 || d.bitsPerChannel % 8)
            return false;
        // Default flags are filled in only when none are set; a caller who sets some must set them
        // all. 16-bit stereo then comes to 4 bytes per frame and per packet.
        if (d.formatFlags == 0)
            d.formatFlags = formatFlag::IsSignedInteger | formatFlag::IsPacked;
        d.bytesPerFrame = d.bitsPerChannel / 8 * d.channelsPerFrame;
        d.bytesPerPacket = d.bytesPerFrame;
        d.framesPerPacket = 1;
        return true;
    }
    return false;
}

std::vector<AudioConverterService::ValueRange> AudioConverterService::applicableEncodeBitRates(
    double sampleRate, std::uint32_t channels)
{
    // Rounded first, so that 44099.6 counts as 44100; after that the rate must match a listed AAC
    // rate exactly.
    const int rate = static_cast<int>(std::lround(sampleRate));
    if (channels == 0
        || std::find(kAacSampleRates.begin(), kAacSampleRates.end(), rate) == kAacSampleRates.end())
        return {};
    const BitRateRow* row = &kAACBitRates[0];
    for (const auto& r : kAACBitRates) {
        if (r.sampleRate <= rate)
            row = &r;
    }
    if (channels == 1)
        return {{double(row->monoMin), double(row->monoMax)}};
    // An odd channel count gives a half pair: 3 channels at 44100 Hz take 1.5 times the stereo
    // range, 96000 to 480000.
    const double pairs = channels / 2.0;
    return {{row->stereoMin * pairs, row->stereoMax * pairs}};
}

// Every early return drops the half-built service, whose destructor closes an encoder that was
// already opened.
std::unique_ptr<AudioConverterService> AudioConverterService::create(const StreamBasicDescription& source,
    const StreamBasicDescription& destination, const fnd::Data& sourceMagicCookie)
{
    quietLibraryLog();
    StreamBasicDescription dst = destination;
    if (!fillFormatInfo(dst) || source.sampleRate <= 0 || source.channelsPerFrame == 0)
        return nullptr;
    std::unique_ptr<AudioConverterService> service(new AudioConverterService);
    service->m_source = source;
    service->m_destination = dst;
    service->m_channels = static_cast<int>(dst.channelsPerFrame);

    if (dst.formatID == format::LinearPCM) {
        if (!isInterleavedLittleEndian(dst))
            return nullptr;
        // The destination has been completed by now but the source is taken as given, so they
        // match only if the source carries its derived fields too. This path returns without a
        // decoder, and it accepts sample widths the branches below refuse, such as 24 bits.
        if (source == dst) {
            service->m_kind = Kind::PassThrough;
            return service;
        }
        const bool isFloat = dst.formatFlags & formatFlag::IsFloat;
        if (isFloat && dst.bitsPerChannel == 32)
            service->m_kind = Kind::LinearFloat32;
        else if (!isFloat && dst.bitsPerChannel == 16 && (dst.formatFlags & formatFlag::IsSignedInteger))
            service->m_kind = Kind::Linear16;
        else
            return nullptr;
    } else if (isCompanded(dst.formatID)) {
        service->m_kind = dst.formatID == format::ALaw ? Kind::ALaw : Kind::ULaw;
    } else if (isAAC(dst.formatID)) {
        service->m_kind = Kind::AAC;
        const auto rates = applicableEncodeBitRates(dst.sampleRate, dst.channelsPerFrame);
        if (rates.empty())
            return nullptr;
        // Until told otherwise: 64 kbit/s a channel, within the table.
        service->m_bitRate = static_cast<std::uint32_t>(
            std::clamp(64000.0 * dst.channelsPerFrame, rates.front().minimum, rates.front().maximum));
        if (!service->openEncoder())
            return nullptr;
    } else {
        return nullptr;
    }

    // The decoder is asked for the destination's rate and channel count, so resampling and mixing
    // are finished before samples reach m_pcm and the later steps only change the sample format.
    service->m_decoder = Decoder::create(source, sourceMagicCookie,
        {static_cast<int>(std::lround(dst.sampleRate)), static_cast<int>(dst.channelsPerFrame)});
    if (!service->m_decoder)
        return nullptr;
    return service;
}

AudioConverterService::~AudioConverterService()
{
    closeEncoder();
}

// Can be called again to apply a new bit rate: it discards the previous encoder with all it holds.
// After a failure, what was allocated so far is released here or by the next closeEncoder.
bool AudioConverterService::openEncoder()
{
    closeEncoder();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return false;
    m_encoder = avcodec_alloc_context3(codec);
    if (!m_encoder)
        return false;
    m_encoder->sample_rate = static_cast<int>(std::lround(m_destination.sampleRate));
    av_channel_layout_default(&m_encoder->ch_layout, m_channels);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->bit_rate = m_bitRate;
    m_encoder->profile = FF_PROFILE_AAC_LOW;
    // One tick per sample frame, which lets encodeNext use the running frame count as the
    // timestamp.
    m_encoder->time_base = AVRational {1, m_encoder->sample_rate};
    m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the setup bytes go to the container, not each frame
    if (avcodec_open2(m_encoder, codec, nullptr) < 0) {
        closeEncoder();
        return false;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    return m_frame && m_packet;
}

// The libav free functions accept null and reset the pointer they are given, so calling this twice
// or before any open does no harm.
void AudioConverterService::closeEncoder()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_encoder);
}

std::vector<AudioConverterService::ValueRange> AudioConverterService::applicableEncodeBitRates() const
{
    if (m_kind != Kind::AAC)
        return {};
    return applicableEncodeBitRates(m_destination.sampleRate, m_destination.channelsPerFrame);
}

// Refused once a fill has begun, because a new rate means a new encoder and the old one's buffered
// audio would be lost. A magic cookie fetched earlier belongs to the replaced encoder.
AudioConverterService::Error AudioConverterService::setEncodeBitRate(std::uint32_t bitsPerSecond)
{
    if (m_kind != Kind::AAC || m_started)
        return Error::PropertyNotSupported;
    const auto ranges = applicableEncodeBitRates();
    const bool applicable = std::any_of(ranges.begin(), ranges.end(),
        [&](const ValueRange& r) { return bitsPerSecond >= r.minimum && bitsPerSecond <= r.maximum; });
    if (!applicable)
        return Error::BitRateNotApplicable;
    // If the encoder will not open at the new rate, the old rate is put back and opening is tried
    // with it; the caller still gets ConversionFailed.
    const std::uint32_t before = m_bitRate;
    m_bitRate = bitsPerSecond;
    if (!openEncoder()) {
        m_bitRate = before;
        openEncoder();
        return Error::ConversionFailed;
    }
    return Error::None;
}

// An upper bound for sizing output buffers: 768 bytes per channel for AAC, so 1536 for stereo. For
// the other formats it is the exact packet size.
std::uint32_t AudioConverterService::maximumOutputPacketSize() const
{
    if (m_kind == Kind::AAC)
        return kAACMaxBytesPerChannel * m_destination.channelsPerFrame;
    return m_destination.bytesPerPacket;
}

fnd::Data AudioConverterService::compressionMagicCookie() const
{
    if (m_kind != Kind::AAC || !m_encoder || !m_encoder->extradata)
        return {};
    return fnd::Data(m_encoder->extradata, m_encoder->extradata + m_encoder->extradata_size);
}

// Trailing frames stay 0 until a fill has met the encoder's end, so ask after the fill that
// returned no packets.
AudioConverterService::PrimeInfo AudioConverterService::primeInfo() const
{
    PrimeInfo info;
    if (m_kind != Kind::AAC || !m_encoder)
        return info;
    info.leadingFrames = static_cast<std::uint32_t>(std::max(m_encoder->initial_padding, 0));
    if (m_drained) {
        // By then each packet has been handed out, since encodeNext runs only when the queue is
        // empty. With 1024 leading frames, 44100 frames in and 45 packets out, the padding is 45 *
        // 1024 - 1024 - 44100 = 956.
        const std::int64_t coded = m_packetsOut * kAACFrames;
        info.trailingFrames
            = static_cast<std::uint32_t>(std::max<std::int64_t>(0, coded - info.leadingFrames - m_framesIn));
    }
    return info;
}

std::optional<AudioChannelLayout> AudioConverterService::outputChannelLayout() const
{
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, m_channels);
    // The mask is 0 when the library's default layout for this channel count is not a native one.
    const AudioChannelLayout result {
        static_cast<std::uint32_t>(m_channels), layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0};
    av_channel_layout_uninit(&layout);
    return result;
}

// One callback may yield too few frames, or none while the decoder holds samples back, so it
// loops. On success fewer than the wanted frames are waiting only if the input has ended, which
// its callers rely on. Samples decoded before an error stay queued.
AudioConverterService::Error AudioConverterService::pull(const InputProc& input, std::size_t frames)
{
    const bool linear = m_source.formatID == format::LinearPCM || isCompanded(m_source.formatID);
    while (!m_inputEnded && pendingFrames() < frames) {
        InputData data;
        if (!input(linear ? kLinearPull : kCompressedPull, data))
            return Error::InputFailed;
        if (data.packets == 0) {
            // Set before draining and never cleared: the callback is not called again and the
            // decoder is drained once.
            m_inputEnded = true;
            if (!m_decoder->drain(m_pcm))
                return Error::ConversionFailed;
            break;
        }
        if (!data.bytes)
            return Error::InputFailed;
        if (data.descriptions) {
            for (std::uint32_t i = 0; i < data.packets; ++i) {
                const auto& d = data.descriptions[i];
                // The sign test has to come first, because a negative offset cast to unsigned
                // would become huge and the sum could wrap.
                if (d.startOffset < 0
                    || static_cast<std::uint64_t>(d.startOffset) + d.dataByteSize > data.byteCount)
                    return Error::InputFailed;
                if (!m_decoder->decode(data.bytes + d.startOffset, d.dataByteSize, m_pcm))
                    return Error::ConversionFailed;
            }
        } else if (m_source.bytesPerPacket > 0) {
            // Takes whole packets as announced, but no more bytes than the callback says it has.
            const std::size_t size
                = std::min<std::size_t>(data.byteCount, std::size_t {data.packets} * m_source.bytesPerPacket);
            if (!m_decoder->decode(data.bytes, size, m_pcm))
                return Error::ConversionFailed;
        } else {
            return Error::InputFailed; // packets of variable size need their descriptions
        }
    }
    return Error::None;
}

// Moves the head and erases the used part only when it exceeds half of the queue, so samples are
// not shifted on every call. With 4096 frames queued, reading 1024 at a time erases at 3072.
// Pointers into m_pcm may be invalid afterwards.
void AudioConverterService::consume(std::size_t frames)
{
    m_head += frames;
    if (m_head * 2 > m_pcm.size() / m_channels) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + static_cast<std::ptrdiff_t>(m_head * m_channels));
        m_head = 0;
    }
}

AudioConverterService::FillResult AudioConverterService::fillComplexBuffer(const InputProc& input,
    std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize, PacketDescription* descriptions)
{
    if (!out || !input)
        return {Error::ConversionFailed, 0, 0};
    // From here on the bit rate is fixed, even if this fill fails.
    m_started = true;
    switch (m_kind) {
    case Kind::PassThrough:
        return fillPassThrough(input, maxPackets, out, outSize);
    case Kind::AAC:
        return fillAAC(input, maxPackets, out, outSize, descriptions);
    default:
        return fillConstant(input, maxPackets, out, outSize);
    }
}

AudioConverterService::FillResult AudioConverterService::fillPassThrough(
    const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize)
{
    const std::uint32_t packetBytes = m_destination.bytesPerPacket;
    const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(maxPackets, outSize / packetBytes));
    FillResult result;
    while (!m_inputEnded && result.packets < room) {
        InputData data;
        // Only what still fits is asked for; packets given beyond that are not kept for the next
        // fill.
        if (!input(room - result.packets, data))
            return {Error::InputFailed, result.packets, result.bytes};
        if (data.packets == 0) {
            m_inputEnded = true;
            break;
        }
        const std::uint32_t n = std::min(
            {data.packets, room - result.packets, static_cast<std::uint32_t>(data.byteCount / packetBytes)});
        // Less than one whole packet counts as an input error, since the loop could not advance on
        // it. Packets already copied are still reported.
        if (!data.bytes || n == 0)
            return {Error::InputFailed, result.packets, result.bytes};
        std::memcpy(out + result.bytes, data.bytes, std::size_t {n} * packetBytes);
        result.packets += n;
        result.bytes += std::size_t {n} * packetBytes;
    }
    return result;
}

// A packet is one frame in these formats, so room counts both: 1000 bytes of 16-bit stereo hold
// 250. No frames without an error means the input has ended, or that there was no room for even
// one.
AudioConverterService::FillResult AudioConverterService::fillConstant(
    const InputProc& input, std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize)
{
    const std::uint32_t packetBytes = m_destination.bytesPerPacket;
    const std::size_t room = std::min<std::size_t>(maxPackets, outSize / packetBytes);
    if (const Error error = pull(input, room); error != Error::None)
        return {error, 0, 0};
    const std::size_t frames = std::min(room, pendingFrames());
    const float* pcm = m_pcm.data() + m_head * m_channels;
    const std::size_t samples = frames * m_channels;
    switch (m_kind) {
    case Kind::Linear16:
        toInt16LE(pcm, samples, out);
        break;
    case Kind::LinearFloat32:
        std::memcpy(out, pcm, samples * sizeof(float));
        break;
    case Kind::ALaw:
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = toALaw(saturatedInt16(pcm[i]));
        break;
    case Kind::ULaw:
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = toULaw(saturatedInt16(pcm[i]));
        break;
    default:
        return {Error::ConversionFailed, 0, 0};
    }
    // Comes after the conversion because it may move the samples that pcm points to.
    consume(frames);
    return {Error::None, static_cast<std::uint32_t>(frames), frames * packetBytes};
}

// Takes one step per call: collects a packet, notes the end, or feeds one frame or the flush.
// Success therefore does not mean a packet was queued; fillAAC calls again until one is or the
// encoder is drained.
AudioConverterService::Error AudioConverterService::encodeNext(const InputProc& input)
{
    // Output is collected before input is offered, since the encoder may refuse a frame while
    // packets wait in it.
    const int got = avcodec_receive_packet(m_encoder, m_packet);
    if (got >= 0) {
        m_encoded.emplace_back(m_packet->data, m_packet->data + m_packet->size);
        av_packet_unref(m_packet);
        return Error::None;
    }
    if (got == AVERROR_EOF) {
        m_drained = true;
        return Error::None;
    }
    if (got != AVERROR(EAGAIN))
        return Error::ConversionFailed;

    // The encoder wants a frame: a whole one, the short last one, or the end.
    if (const Error error = pull(input, kAACFrames); error != Error::None)
        return error;
    const std::size_t frames = std::min<std::size_t>(kAACFrames, pendingFrames());
    // No samples left after pull means the input is over. A null frame tells the encoder to
    // release what it still holds; if it then asks for more input, that is an error, not a reason
    // to flush twice.
    if (frames == 0) {
        if (m_flushing)
            return Error::ConversionFailed;
        m_flushing = true;
        return avcodec_send_frame(m_encoder, nullptr) < 0 ? Error::ConversionFailed : Error::None;
    }
    m_frame->nb_samples = static_cast<int>(frames);
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = m_encoder->sample_rate;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout) < 0
        || av_frame_get_buffer(m_frame, 0) < 0)
        return Error::ConversionFailed;
    const float* pcm = m_pcm.data() + m_head * m_channels;
    for (int c = 0; c < m_channels; ++c) {
        auto* plane = reinterpret_cast<float*>(m_frame->extended_data[c]);
        // Splits the interleaved queue into one plane per channel: in stereo, frame 2 of channel 1
        // is read from pcm[5].
        for (std::size_t i = 0; i < frames; ++i)
            plane[i] = pcm[i * m_channels + c];
    }
    m_frame->pts = m_framesIn;
    const int sent = avcodec_send_frame(m_encoder, m_frame);
    // Drops this side's reference and resets the frame's fields, which is why they are all set
    // again for each frame.
    av_frame_unref(m_frame);
    if (sent < 0)
        return Error::ConversionFailed;
    // Counted and consumed only once the encoder has accepted the frame, so the count matches what
    // was really encoded.
    m_framesIn += static_cast<std::int64_t>(frames);
    consume(frames);
    return Error::None;
}

AudioConverterService::FillResult AudioConverterService::fillAAC(const InputProc& input,
    std::uint32_t maxPackets, std::uint8_t* out, std::size_t outSize, PacketDescription* descriptions)
{
    FillResult result;
    if (!descriptions)
        return {Error::ConversionFailed, 0, 0};
    // Alternates between handing out queued packets and stepping the encoder, so a call can run
    // several encoder steps before its first packet, above all at the start.
    while (result.packets < maxPackets) {
        if (!m_encoded.empty()) {
            const fnd::Data& packet = m_encoded.front();
            // A packet that does not fit stays at the front for the next call. With 1000 bytes of
            // room and packets of 372, two are written and the third waits.
            if (result.bytes + packet.size() > outSize) {
                if (result.packets == 0)
                    return {Error::ConversionFailed, 0, 0}; // an output buffer smaller than one packet
                break;
            }
            std::memcpy(out + result.bytes, packet.data(), packet.size());
            // The offset is the byte count before this packet is added, relative to the start of
            // out.
            descriptions[result.packets] = PacketDescription {
                static_cast<std::int64_t>(result.bytes), 0, static_cast<std::uint32_t>(packet.size())};
            result.bytes += packet.size();
            ++result.packets;
            ++m_packetsOut;
            m_encoded.pop_front();
            continue;
        }
        // Reached only with an empty queue, so nothing is left behind; later fills also end here
        // and return zero packets.
        if (m_drained)
            break;
        // Packets written before the failure are reported along with the error and count as handed
        // out.
        if (const Error error = encodeNext(input); error != Error::None)
            return {error, result.packets, result.bytes};
    }
    return result;
}

} // namespace audio
