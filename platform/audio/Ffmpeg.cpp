/*
 * Translates between the audio layer's format descriptions and libavcodec's codec ids, in both
 * directions, and holds two small helpers for using that library. Two constant tables drive it,
 * one pairing format ids with codecs and one listing the linear PCM layouts. codecOf() searches
 * them by description, and describe() searches them by codec to describe a stream's parameters.
 */
#include "audio/Ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

struct CodecName {
    FourCC format;
    AVCodecID codec;
};

// Where several of our ids share a codec, the first is the one a demuxed stream is described with.
constexpr CodecName kCodecs[] = {
    {format::MPEGLayer1, AV_CODEC_ID_MP1},
    {format::MPEGLayer2, AV_CODEC_ID_MP2},
    {format::MPEGLayer3, AV_CODEC_ID_MP3},
    {format::MPEG4AAC, AV_CODEC_ID_AAC},
    {format::MPEG4AAC_HE, AV_CODEC_ID_AAC},
    {format::MPEG4AAC_HE_V2, AV_CODEC_ID_AAC},
    {format::AC3, AV_CODEC_ID_AC3},
    {format::AC3_60958, AV_CODEC_ID_AC3},
    {format::EnhancedAC3, AV_CODEC_ID_EAC3},
    {format::ALaw, AV_CODEC_ID_PCM_ALAW},
    {format::ULaw, AV_CODEC_ID_PCM_MULAW},
    {format::FLAC, AV_CODEC_ID_FLAC},
    {format::Opus, AV_CODEC_ID_OPUS},
    {format::AppleLossless, AV_CODEC_ID_ALAC},
};

struct PcmLayout {
    AVCodecID codec;
    std::uint32_t bits;
    std::uint32_t flags;
};

constexpr std::uint32_t kSigned = formatFlag::IsSignedInteger;
constexpr std::uint32_t kFloat = formatFlag::IsFloat;
constexpr std::uint32_t kBig = formatFlag::IsBigEndian;

// Integers wider than 8 bits are listed as signed alone, and a description that matches no row has
// no codec.
constexpr PcmLayout kPcmLayouts[] = {
    {AV_CODEC_ID_PCM_U8, 8, 0},
    {AV_CODEC_ID_PCM_S8, 8, kSigned},
    {AV_CODEC_ID_PCM_S16LE, 16, kSigned},
    {AV_CODEC_ID_PCM_S16BE, 16, kSigned | kBig},
    {AV_CODEC_ID_PCM_S24LE, 24, kSigned},
    {AV_CODEC_ID_PCM_S24BE, 24, kSigned | kBig},
    {AV_CODEC_ID_PCM_S32LE, 32, kSigned},
    {AV_CODEC_ID_PCM_S32BE, 32, kSigned | kBig},
    {AV_CODEC_ID_PCM_F32LE, 32, kFloat},
    {AV_CODEC_ID_PCM_F32BE, 32, kFloat | kBig},
    {AV_CODEC_ID_PCM_F64LE, 64, kFloat},
    {AV_CODEC_ID_PCM_F64BE, 64, kFloat | kBig},
};

const PcmLayout* pcmLayout(AVCodecID codec)
{
    const auto* found = std::find_if(
        std::begin(kPcmLayouts), std::end(kPcmLayouts), [&](const PcmLayout& p) { return p.codec == codec; });
    return found == std::end(kPcmLayouts) ? nullptr : found;
}

// The flags that choose among the layouts: one byte has no order and is signed or not; wider integers
// are read as signed whatever the description says, floats have no sign bit to choose.
std::uint32_t deciding(std::uint32_t bits)
{
    return bits == 8 ? kFloat | kSigned : kFloat | kBig;
}

AVCodecID pcmCodec(const StreamBasicDescription& f)
{
    if (f.formatFlags & formatFlag::IsNonInterleaved)
        return AV_CODEC_ID_NONE;
    // Samples must be packed into whole bytes: 24-bit stereo needs 3 * 2 = 6 bytes a frame, so the
    // same samples in 4-byte slots (8 bytes) are refused.
    if (f.channelsPerFrame == 0 || f.bytesPerFrame != (f.bitsPerChannel + 7) / 8 * f.channelsPerFrame)
        return AV_CODEC_ID_NONE;
    // Masking both sides drops the flags that do not matter. A 16-bit description with no flags
    // compares as 0, as does the signed little-endian row, so it is read as that.
    const std::uint32_t mask = deciding(f.bitsPerChannel);
    for (const auto& pcm : kPcmLayouts) {
        if (pcm.bits == f.bitsPerChannel && (pcm.flags & mask) == (f.formatFlags & mask))
            return pcm.codec;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

void quietLibraryLog()
{
    // The log level belongs to the whole process, so the environment is read at the first call and
    // later calls change nothing.
    static std::once_flag once;
    std::call_once(
        once, [] { av_log_set_level(std::getenv("RT_AUDIO_LOG") ? AV_LOG_WARNING : AV_LOG_QUIET); });
}

AVCodecID codecOf(const StreamBasicDescription& format)
{
    if (format.formatID == format::LinearPCM)
        return pcmCodec(format);
    for (const auto& c : kCodecs) {
        if (c.format == format.formatID)
            return c.codec;
    }
    return AV_CODEC_ID_NONE;
}

StreamBasicDescription describe(const AVCodecParameters& par)
{
    const double rate = par.sample_rate;
    const auto channels = static_cast<std::uint32_t>(std::max(par.ch_layout.nb_channels, 0));
    if (const PcmLayout* pcm = pcmLayout(par.codec_id))
        return linearPCM(rate, channels, pcm->bits, pcm->flags);
    if (par.codec_id == AV_CODEC_ID_PCM_ALAW)
        return companded(format::ALaw, rate, channels);
    if (par.codec_id == AV_CODEC_ID_PCM_MULAW)
        return companded(format::ULaw, rate, channels);

    StreamBasicDescription d;
    d.sampleRate = rate;
    d.channelsPerFrame = channels;
    d.framesPerPacket = static_cast<std::uint32_t>(std::max(par.frame_size, 0));
    // The search stops at the first row for the codec: AAC comes out as MPEG4AAC, and the profile
    // may then narrow it to an HE id.
    const auto* named = std::find_if(
        std::begin(kCodecs), std::end(kCodecs), [&](const CodecName& c) { return c.codec == par.codec_id; });
    // A codec missing from the table gets id 0 but keeps its rate and channels.
    d.formatID = named == std::end(kCodecs) ? 0 : named->format;
    if (d.formatID == format::MPEG4AAC && par.profile == FF_PROFILE_AAC_HE)
        d.formatID = format::MPEG4AAC_HE;
    else if (d.formatID == format::MPEG4AAC && par.profile == FF_PROFILE_AAC_HE_V2)
        d.formatID = format::MPEG4AAC_HE_V2;
    if (d.formatID == format::AC3 && d.framesPerPacket == 0)
        d.framesPerPacket = 1536; // six blocks of 256 samples in every frame
    return d;
}

bool setExtradata(AVCodecParameters& parameters, const fnd::Data& bytes)
{
    // Having no cookie is a success and leaves any extradata already there.
    if (bytes.empty())
        return true;
    // The size is cleared with the pointer, so a failed allocation leaves an empty but consistent
    // pair.
    av_freep(&parameters.extradata);
    parameters.extradata_size = 0;
    // Freed along with the parameters, so it must come from libavutil's allocator. The zeroed
    // padding is for decoders that read past the end, and the size set below leaves it out.
    parameters.extradata
        = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters.extradata)
        return false;
    std::memcpy(parameters.extradata, bytes.data(), bytes.size());
    parameters.extradata_size = static_cast<int>(bytes.size());
    return true;
}

} // namespace audio
