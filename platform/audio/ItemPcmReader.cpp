/*
 * Builds a chain from a composition reader through a mix output to a decoder, and pulls PCM
 * through it on demand. Reading calls the refill step until enough frames wait in the pending
 * buffer, then copies them out and moves an offset. A frame budget set on opening caps the total
 * delivered, so the sound stops at the item's end even if the decoder yields more.
 */
#include "audio/ItemPcmReader.h"

#include <algorithm>
#include <cmath>

namespace audio {

std::unique_ptr<ItemPcmReader> ItemPcmReader::open(
    const PlayerItem& item, double fromSeconds, PcmFormat format)
{
    std::unique_ptr<ItemPcmReader> reader(new ItemPcmReader);
    reader->m_format = format;
    const MediaTime duration = item.duration();
    const auto tracks = item.asset()->tracksWithMediaType(MediaType::Audio);
    const double left = duration.isNumeric() ? duration.seconds() - std::max(0.0, fromSeconds) : 0;
    // A duration that isn't numeric counts as nothing left. No output or decoder is made on this
    // path, so m_ended must be set: it stops fill() before it touches them.
    if (tracks.empty() || left <= kTimeEpsilon) {
        reader->m_ended = true;
        return reader;
    }
    // For example, a 10 s item opened at 7.5 s for 48000 Hz gets 2.5 * 48000 = 120000 frames.
    reader->m_framesLeft = static_cast<std::size_t>(std::llround(left * format.sampleRate));
    reader->m_reader = CompositionReader::create(item.asset());
    reader->m_output = AudioMixOutput::create(tracks);
    reader->m_output->setAudioMix(item.audioMix());
    const MediaTime start = MediaTime::fromSeconds(std::max(0.0, fromSeconds), duration.timescale);
    if (!reader->m_reader || !reader->m_reader->addOutput(reader->m_output)
        || !reader->m_reader->setTimeRange(MediaTimeRange::fromStartToEnd(start, duration))
        || !reader->m_reader->startReading())
        return nullptr;
    const StreamBasicDescription decoded = reader->m_reader->outputFormat();
    reader->m_decoder = Decoder::create(decoded, {}, format);
    if (!reader->m_decoder)
        return nullptr;
    return reader;
}

bool ItemPcmReader::fill()
{
    if (m_ended)
        return false;
    std::vector<float> converted;
    if (auto buffer = m_output->copyNextSampleBuffer()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer->data.data());
        // A decoding error ends the sound, but samples already in converted still go through the
        // trimming below.
        if (!m_decoder->decode(bytes, buffer->data.size(), converted))
            m_ended = true;
    } else {
        m_decoder->drain(converted);
        m_ended = true;
    }
    // The range's exact length at the output rate: the converter's filter neither adds nor loses a frame.
    const std::size_t channels = static_cast<std::size_t>(m_format.channels);
    // With 1000 frames left and 2304 stereo samples converted, 1152 frames arrive, 1000 are kept
    // and the reader ends.
    const std::size_t frames = std::min(converted.size() / channels, m_framesLeft);
    m_framesLeft -= frames;
    if (m_framesLeft == 0)
        m_ended = true;
    if (m_pendingOffset > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingOffset));
        m_pendingOffset = 0;
    }
    m_pending.insert(m_pending.end(), converted.begin(),
        converted.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    // True even when this call ended the sound or added no frames, so that read() counts the new
    // tail before the next call reports the end.
    return true;
}

std::size_t ItemPcmReader::read(std::vector<float>& out, std::size_t frames)
{
    const std::size_t channels = static_cast<std::size_t>(m_format.channels);
    while ((m_pending.size() - m_pendingOffset) / channels < frames && fill()) { }
    const std::size_t available = (m_pending.size() - m_pendingOffset) / channels;
    const std::size_t n = std::min(frames, available);
    const auto first = m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingOffset);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(n * channels));
    m_pendingOffset += n * channels;
    // atEnd() tests for an empty buffer, so a fully read one has to be cleared, not just passed
    // over by the offset.
    if (m_pendingOffset == m_pending.size()) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    return n;
}

} // namespace audio
