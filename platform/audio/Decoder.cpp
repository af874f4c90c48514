/*
 * Builds a codec context, pushes stored bytes through it and has a resampler append float samples
 * to the caller's vector. Both create() functions end in open(), which must succeed before
 * decoding starts. From there decode() cuts or passes on the bytes, sendPacket() hands them to the
 * codec, and receiveFrames() empties it, with convert() building or reusing the converter. drain()
 * and reset() ready the same object for another stream, the first letting held samples out, the
 * second dropping them.
 */
#include "audio/Decoder.h"

#include "audio/Ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

// For formats whose every frame has the same size: that size.
std::uint32_t constantFrameBytes(const StreamBasicDescription& f)
{
    // Companded samples take one byte, so the channel count stands in for a missing frame size:
    // stereo A-law without one gives 2.
    if (f.formatID == format::LinearPCM || f.formatID == format::ALaw || f.formatID == format::ULaw)
        return f.bytesPerFrame ? f.bytesPerFrame : f.channelsPerFrame;
    return 0;
}

// Our own matrix where the standard one is not what the layer wants (see the header); false to keep the
// standard one.
bool channelRule(int in, int out, std::vector<double>& matrix)
{
    // Rows are outputs and columns inputs, so mono to stereo is two rows of one weight and stereo
    // to mono one row of two.
    if (in == 1 && out == 2)
        matrix = {1.0, 1.0};
    else if (in == 2 && out == 1)
        matrix = {0.5, 0.5};
    else
        return false;
    return true;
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
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters)
        return nullptr;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = id;
    parameters->sample_rate = static_cast<int>(std::lround(format.sampleRate));
    if (format.channelsPerFrame > 0)
        av_channel_layout_default(&parameters->ch_layout, static_cast<int>(format.channelsPerFrame));
    if (format.bytesPerPacket > 0)
        parameters->block_align = static_cast<int>(format.bytesPerPacket);
    parameters->bits_per_coded_sample = static_cast<int>(format.bitsPerChannel);
    std::unique_ptr<Decoder> decoder(new Decoder);
    const bool opened = setExtradata(*parameters, magicCookie)
        && decoder->open(*parameters, constantFrameBytes(format), output);
    // What open() needs has been copied into the codec context by now, so this temporary is freed
    // on success and failure alike.
    avcodec_parameters_free(&parameters);
    return opened ? std::move(decoder) : nullptr;
}

std::unique_ptr<Decoder> Decoder::create(const AVCodecParameters& parameters, PcmFormat output)
{
    // A nonzero sample size marks a codec with fixed-size samples, whose input may be cut between
    // frames; for others, 0 makes decode() take its input as one packet.
    const bool constantFrames = parameters.block_align > 0 && av_get_bits_per_sample(parameters.codec_id) > 0;
    std::unique_ptr<Decoder> decoder(new Decoder);
    const auto frameBytes = constantFrames ? static_cast<std::uint32_t>(parameters.block_align) : 0u;
    return decoder->open(parameters, frameBytes, output) ? std::move(decoder) : nullptr;
}

bool Decoder::open(const AVCodecParameters& parameters, std::uint32_t pcmFrameBytes, PcmFormat output)
{
    if (output.sampleRate <= 0 || output.channels <= 0)
        return false;
    quietLibraryLog();
    m_output = output;
    m_pcmFrameBytes = pcmFrameBytes;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return false;
    m_codec = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // A false return from here on leaves a half-built object; create() drops it, and the
    // destructor frees what was allocated.
    if (!m_codec || !m_packet || !m_frame)
        return false;
    if (avcodec_parameters_to_context(m_codec, &parameters) < 0)
        return false;
    // Samples are counted, not timed; packet times only tell where the first frame lies.
    m_timeBase = parameters.sample_rate > 0 ? parameters.sample_rate : 1000000;
    m_codec->pkt_timebase = AVRational {1, m_timeBase};
    return avcodec_open2(m_codec, codec, nullptr) >= 0;
}

Decoder::~Decoder()
{
    swr_free(&m_converter);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
}

bool Decoder::decode(const std::uint8_t* bytes, std::size_t size, std::vector<float>& out, double seconds)
{
    if (m_pcmFrameBytes > 0) {
        // Whole frames only; the rest waits for the next bytes, keeping the time of the packet it began in.
        if (m_pcmCarry.empty())
            m_carryTime = seconds;
        m_pcmCarry.insert(m_pcmCarry.end(), bytes, bytes + size);
        // Integer division rounds down to full frames: with 4-byte frames, 10 carried bytes send 8
        // and keep 2.
        const std::size_t whole = m_pcmCarry.size() / m_pcmFrameBytes * m_pcmFrameBytes;
        if (whole == 0)
            return true;
        const bool sent = sendPacket(m_pcmCarry.data(), whole, m_carryTime);
        // Removed even when the codec refused the bytes, so a bad run is not sent again with the
        // next one.
        m_pcmCarry.erase(m_pcmCarry.begin(), m_pcmCarry.begin() + static_cast<std::ptrdiff_t>(whole));
        // The leftover begins after the frames just sent: 4410 frames at 44100 Hz move its time on
        // by 0.1 s. An unknown time stays NaN.
        if (m_codec->sample_rate > 0)
            m_carryTime += static_cast<double>(whole / m_pcmFrameBytes) / m_codec->sample_rate;
        return sent && receiveFrames(out);
    }
    // An empty packet counts as success and is kept from libavcodec, where a packet without data
    // marks the end of the stream.
    if (size == 0)
        return true;
    return sendPacket(bytes, size, seconds) && receiveFrames(out);
}

bool Decoder::sendPacket(const std::uint8_t* bytes, std::size_t size, double seconds)
{
    // libavcodec may read a little past the end of a packet: copy it with zeroed padding.
    m_scratch.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_scratch.data(), bytes, size);
    std::memset(m_scratch.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_scratch.data();
    m_packet->size = static_cast<int>(size);
    // With a time base of 44100, 0.5 s becomes 22050; receiveFrames() divides by the same base to
    // get seconds back.
    m_packet->pts = std::isfinite(seconds) ? std::llround(seconds * m_timeBase) : AV_NOPTS_VALUE;
    m_packet->dts = m_packet->pts;
    // Every frame is received after each packet, so the codec never refuses a packet for being full.
    const int sent = avcodec_send_packet(m_codec, m_packet);
    // Leaves no pointer into m_scratch behind, since the next resize may move it.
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
        // Neither code is a failure: the first means the codec wants another packet, the second
        // that draining has finished.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0) {
            ++m_errors;
            return false;
        }
        if (!m_sawFrame) {
            m_sawFrame = true;
            m_firstFrameTime = m_frame->best_effort_timestamp != AV_NOPTS_VALUE
                ? static_cast<double>(m_frame->best_effort_timestamp) / m_timeBase
                : std::numeric_limits<double>::quiet_NaN();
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
    // An order other than a plain channel mask is swapped for the library's default layout of the
    // same count, with a count of zero taken as 1.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&input, &frame.ch_layout);
    else
        av_channel_layout_default(&input, std::max(frame.ch_layout.nb_channels, 1));
    const std::uint64_t mask = input.order == AV_CHANNEL_ORDER_NATIVE ? input.u.mask : 0;
    m_decodedRate = frame.sample_rate;
    m_decodedChannels = input.nb_channels;
    bool ready = m_converter && m_converterRate == frame.sample_rate && m_converterFormat == frame.format
        && m_converterLayout == mask && m_converterChannels == input.nb_channels;
    if (!ready) {
        // A new layout (HE-AAC switching on its SBR layer after the first frame): what the old converter
        // holds is let out first.
        if (m_converter)
            runConverter(nullptr, 0, out);
        ready = makeConverter(input, frame.format, frame.sample_rate);
        if (ready) {
            m_converterRate = frame.sample_rate;
            m_converterFormat = frame.format;
            m_converterLayout = mask;
            m_converterChannels = input.nb_channels;
        } else {
            ++m_errors;
        }
    }
    av_channel_layout_uninit(&input);
    // A frame without samples must not reach runConverter(), where a count of zero means flush.
    return ready
        && (frame.nb_samples <= 0
            || runConverter(
                const_cast<const std::uint8_t* const*>(frame.extended_data), frame.nb_samples, out));
}

bool Decoder::makeConverter(AVChannelLayout& input, int sampleFormat, int sampleRate)
{
    swr_free(&m_converter);
    AVChannelLayout output {};
    av_channel_layout_default(&output, m_output.channels);
    const int made = swr_alloc_set_opts2(&m_converter, &output, AV_SAMPLE_FMT_FLT, m_output.sampleRate,
        &input, static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&output);
    std::vector<double> matrix;
    // The matrix has to be set after allocation and before swr_init(), which otherwise builds the
    // standard one. Any failure ends with a null converter, which convert() reads as not ready.
    if (made < 0 || !m_converter
        || (channelRule(input.nb_channels, m_output.channels, matrix)
            && swr_set_matrix(m_converter, matrix.data(), input.nb_channels) < 0)
        || swr_init(m_converter) < 0) {
        swr_free(&m_converter);
        return false;
    }
    return true;
}

// Converts `frames` frames (none: lets out what the converter holds for its filter) onto the end of out.
bool Decoder::runConverter(const std::uint8_t* const* planes, int frames, std::vector<float>& out)
{
    const auto channels = static_cast<std::size_t>(m_output.channels);
    for (;;) {
        // This is an upper bound, so out grows by it and is then cut back to what was made: for
        // stereo, room for 1100 frames adds 2200 floats, and 1080 frames made leave 2160.
        const int room = swr_get_out_samples(m_converter, frames);
        if (room < 0)
            return false;
        if (room == 0)
            return true;
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(room) * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
        const int made
            = swr_convert(m_converter, &target, room, const_cast<const std::uint8_t**>(planes), frames);
        out.resize(start + static_cast<std::size_t>(std::max(made, 0)) * channels);
        // Input is taken whole by one call; a flush repeats until nothing more comes.
        if (made < 0 || frames > 0 || made == 0)
            return made >= 0;
    }
}

bool Decoder::drain(std::vector<float>& out)
{
    m_pcmCarry.clear();
    // A null packet tells the codec the stream has ended, so it gives up its delayed frames; they
    // must pass through the converter before that is flushed in turn.
    bool drained = avcodec_send_packet(m_codec, nullptr) >= 0 && receiveFrames(out);
    // The call stands on the left so that the converter is emptied even after a codec failure.
    if (m_converter)
        drained = runConverter(nullptr, 0, out) && drained;
    // Once told of the end, the codec takes no more packets until it is flushed.
    avcodec_flush_buffers(m_codec);
    swr_free(&m_converter);
    m_sawFrame = false;
    return drained;
}

void Decoder::reset()
{
    // Nothing is appended here. m_carryTime needs no clearing, because with an empty carry
    // decode() takes the time of its next call.
    m_pcmCarry.clear();
    avcodec_flush_buffers(m_codec);
    swr_free(&m_converter);
    m_sawFrame = false;
    m_firstFrameTime = std::numeric_limits<double>::quiet_NaN();
}

} // namespace audio
