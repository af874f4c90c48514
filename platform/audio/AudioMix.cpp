/*
 * Keeps volume settings per track and evaluates them, either for one moment or for a run of sample
 * frames. AudioMixInputParameters holds the settings sorted by start time, with no two at the same
 * start, and its lookups rely on that order. AudioMix groups these objects by track and can make
 * an independent copy. VolumeCurve converts one track's settings to frame positions at
 * construction, so gains() does no time arithmetic and does not see later changes to the settings.
 */
#include "audio/AudioMix.h"

#include <algorithm>

namespace audio {

std::shared_ptr<AudioMixInputParameters> AudioMixInputParameters::create(const CompositionTrack& track)
{
    return create(track.trackID());
}

std::shared_ptr<AudioMixInputParameters> AudioMixInputParameters::create(int trackID)
{
    return std::shared_ptr<AudioMixInputParameters>(new AudioMixInputParameters(trackID));
}

bool AudioMixInputParameters::setVolume(float volume, MediaTime time)
{
    if (!time.isNumeric() || time.isNegative())
        return false;
    // A plain volume is stored as a setting of zero duration with equal ends.
    insert({time, MediaTime::zero(), volume, volume});
    return true;
}

bool AudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, MediaTimeRange range)
{
    if (!range.isPlaceable())
        return false;
    insert({range.start, range.duration, startVolume, endVolume});
    return true;
}

void AudioMixInputParameters::insert(Setting setting)
{
    // Finds the first setting that starts no earlier than the new one. An equal start is replaced,
    // so the last call for a given time wins; otherwise inserting here keeps the order.
    const auto at = std::lower_bound(m_settings.begin(), m_settings.end(), setting.start,
        [](const Setting& s, const MediaTime& t) { return s.start < t; });
    if (at != m_settings.end() && at->start == setting.start)
        *at = setting;
    else
        m_settings.insert(at, setting);
}

// The last setting that starts at or before time decides, so a later setting cuts a running ramp
// short. Before the first one the volume is 1. A ramp from 0 to 1 that starts at 2 s and lasts 4 s
// gives 0.25 at 3 s, and 1 from 6 s on.
float AudioMixInputParameters::volumeAt(const MediaTime& time) const
{
    const auto after = std::upper_bound(m_settings.begin(), m_settings.end(), time,
        [](const MediaTime& t, const Setting& s) { return t < s.start; });
    if (after == m_settings.begin())
        return 1.0f;
    const Setting& s = *(after - 1);
    if (!s.isRamp() || time >= s.start + s.duration)
        return s.endVolume;
    const double fraction = (time - s.start).seconds() / s.duration.seconds();
    return static_cast<float>(s.startVolume + (s.endVolume - s.startVolume) * fraction);
}

std::shared_ptr<AudioMix> AudioMix::create()
{
    return std::shared_ptr<AudioMix>(new AudioMix);
}

void AudioMix::setInputParameters(std::vector<std::shared_ptr<AudioMixInputParameters>> parameters)
{
    // parametersForTrack and copy dereference each entry without a test, so nulls are removed
    // here.
    std::erase(parameters, nullptr);
    m_parameters = std::move(parameters);
}

std::shared_ptr<const AudioMixInputParameters> AudioMix::parametersForTrack(int trackID) const
{
    for (const auto& p : m_parameters) {
        if (p->trackID() == trackID)
            return p;
    }
    return nullptr;
}

std::shared_ptr<const AudioMix> AudioMix::copy() const
{
    auto frozen = std::shared_ptr<AudioMix>(new AudioMix);
    // The parameter objects are duplicated, not shared, so changing the originals later does not
    // alter the copy.
    for (const auto& p : m_parameters)
        frozen->m_parameters.push_back(std::make_shared<AudioMixInputParameters>(*p));
    return frozen;
}

// VolumeCurve

VolumeCurve::VolumeCurve(const AudioMixInputParameters& parameters, std::int32_t sampleRate)
{
    for (const auto& s : parameters.settings()) {
        Piece piece;
        // The first whole frame at or after the start, while startFrame keeps the fraction. A
        // start at frame 10.3 takes effect at frame 11, where the ramp is already 0.7 frames in.
        piece.firstFrame = s.start.frames(sampleRate, MediaTime::Rounding::Up);
        piece.startFrame = s.start.seconds() * sampleRate;
        piece.lengthFrames = s.isRamp() ? s.duration.seconds() * sampleRate : 0;
        piece.startVolume = s.startVolume;
        piece.endVolume = s.endVolume;
        // Two settings between the same two frames: the later one is in force from that frame on.
        if (!m_pieces.empty() && m_pieces.back().firstFrame == piece.firstFrame)
            m_pieces.back() = piece;
        else
            m_pieces.push_back(piece);
    }
    // A cursor equal to the number of pieces means that none is in force yet.
    m_cursor = m_pieces.size();
}

float VolumeCurve::gainAt(const Piece& piece, std::int64_t frame) const
{
    float volume = piece.endVolume;
    if (piece.lengthFrames > 0) {
        const double into = static_cast<double>(frame) - piece.startFrame;
        if (into < piece.lengthFrames)
            volume = static_cast<float>(
                piece.startVolume + (piece.endVolume - piece.startVolume) * (into / piece.lengthFrames));
    }
    // Negative volumes become silence here, whereas volumeAt returns them as they are.
    return std::max(volume, 0.0f);
}

void VolumeCurve::gains(std::int64_t firstFrame, std::span<float> out)
{
    if (m_pieces.empty()) {
        std::fill(out.begin(), out.end(), 1.0f);
        return;
    }
    // The piece in force at firstFrame: walk from the cursor, or search again when going back.
    const auto inForce = [&](std::int64_t frame) {
        const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), frame,
            [](std::int64_t f, const Piece& p) { return f < p.firstFrame; });
        return after == m_pieces.begin() ? m_pieces.size()
                                         : static_cast<std::size_t>(after - m_pieces.begin() - 1);
    };
    // The cursor is found afresh on each call, so calls need not follow one another in time.
    m_cursor = inForce(firstFrame);
    std::int64_t frame = firstFrame;
    for (float& gain : out) {
        // One step per frame is enough because no two pieces share a firstFrame. With pieces at
        // 100 and 200, a call from frame 98 gives 1 twice, then moves to piece 0 at frame 100.
        const std::size_t next = m_cursor == m_pieces.size() ? 0 : m_cursor + 1;
        if (next < m_pieces.size() && frame >= m_pieces[next].firstFrame)
            m_cursor = next;
        gain = m_cursor == m_pieces.size() ? 1.0f : gainAt(m_pieces[m_cursor], frame);
        ++frame;
    }
}

} // namespace audio
