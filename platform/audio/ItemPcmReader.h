#pragma once

// audio::ItemPcmReader: the sound of a player item (its tracks mixed through its audio mix) from a position
// to its end, as interleaved float PCM at the rate and channel count a sink or a microphone works in. The
// player plays items through it and the file-backed microphone reads its file through it, so both hear a
// file exactly as the mixer and the converter read it.
//
// One thread at a time; it reads ahead only as far as it is asked.

#include "audio/CompositionReader.h"
#include "audio/Decoder.h"
#include "audio/PlayerItem.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace audio {

class ItemPcmReader {
public:
    // None when the item's sources cannot be opened. An item of no duration, or a position at or past its
    // end, gives a reader that is at its end at once.
    static std::unique_ptr<ItemPcmReader> open(const PlayerItem& item, double fromSeconds, PcmFormat format);
    ItemPcmReader(const ItemPcmReader&) = delete;
    ItemPcmReader& operator=(const ItemPcmReader&) = delete;

    // Appends up to `frames` frames to out and returns how many; fewer only at the end.
    std::size_t read(std::vector<float>& out, std::size_t frames);
    bool atEnd() const { return m_ended && m_pending.empty(); }
    // Frames decoded and not yet read.
    std::size_t bufferedFrames() const
    {
        return (m_pending.size() - m_pendingOffset) / static_cast<std::size_t>(m_format.channels);
    }
    const PcmFormat& format() const { return m_format; }

private:
    ItemPcmReader() = default;
    // Decodes one more buffer into m_pending; false at the end.
    bool fill();

    PcmFormat m_format;
    std::shared_ptr<CompositionReader> m_reader;
    std::shared_ptr<AudioMixOutput> m_output;
    std::unique_ptr<Decoder> m_decoder; // the mix's 16-bit samples to the wanted rate and channels
    std::vector<float> m_pending; // converted, not yet read
    std::size_t m_pendingOffset {0}; // samples of m_pending already read
    std::size_t m_framesLeft {0}; // of the range, at the output rate
    bool m_ended {false};
};

} // namespace audio
