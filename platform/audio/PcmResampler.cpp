/*
 * Sets up a libswresample context for one input form and one output form, then pushes frames
 * through it. create checks the numbers, fixes the channel weights and starts the context; convert
 * and flush both go through run, which appends to the caller's vector. The context carries samples
 * over between calls, so packets of one stream go in order and flush comes after the last of them.
 */
#include "audio/PcmResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace audio {

std::unique_ptr<PcmResampler> PcmResampler::create(
    int inRate, int inChannels, int sampleFormat, int outRate, int outChannels)
{
    if (inRate <= 0 || outRate <= 0 || inChannels <= 0 || outChannels <= 0)
        return nullptr;
    std::unique_ptr<PcmResampler> resampler(new PcmResampler);
    resampler->m_outChannels = outChannels;
    AVChannelLayout in {}, out {};
    av_channel_layout_default(&in, inChannels);
    av_channel_layout_default(&out, outChannels);
    const int made = swr_alloc_set_opts2(&resampler->m_swr, &out, AV_SAMPLE_FMT_FLT, outRate, &in,
        static_cast<AVSampleFormat>(sampleFormat), inRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || !resampler->m_swr)
        return nullptr;
    // Weights must be in place before swr_init. The last argument is the stride, the number of
    // inputs per output: full-scale stereo 1.0 and 1.0 gives 1.0 * 0.5 + 1.0 * 0.5 = 1.0 in mono.
    if (inChannels == 1 && outChannels == 2) {
        const double matrix[2] = {1.0, 1.0};
        if (swr_set_matrix(resampler->m_swr, matrix, 1) < 0)
            return nullptr;
    } else if (inChannels == 2 && outChannels == 1) {
        const double matrix[2] = {0.5, 0.5};
        if (swr_set_matrix(resampler->m_swr, matrix, 2) < 0)
            return nullptr;
    }
    if (swr_init(resampler->m_swr) < 0)
        return nullptr;
    return resampler;
}

PcmResampler::~PcmResampler()
{
    swr_free(&m_swr);
}

bool PcmResampler::convert(const std::uint8_t* const* planes, int frames, std::vector<float>& out)
{
    return frames <= 0 || run(planes, frames, out);
}

bool PcmResampler::flush(std::vector<float>& out)
{
    return run(nullptr, 0, out);
}

bool PcmResampler::run(const std::uint8_t* const* planes, int frames, std::vector<float>& out)
{
    // This is an upper bound that counts samples still held inside, so the vector is grown to it
    // first and cut to the frames really made afterwards. On failure it returns to its old length.
    const int room = swr_get_out_samples(m_swr, frames);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(room) * m_outChannels);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + at);
    const int made = swr_convert(m_swr, &target, room, const_cast<const std::uint8_t**>(planes), frames);
    if (made < 0) {
        out.resize(at);
        return false;
    }
    out.resize(at + static_cast<std::size_t>(made) * m_outChannels);
    return true;
}

} // namespace audio
