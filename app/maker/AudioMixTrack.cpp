/*
 * Cuts a part out of a source file, places it on a time line and hands it to a composition
 * together with its volume curve. The part and position come first; fades are then worked out from
 * the part's length and the base volume, and hasPlaceableTimes() gates the composition step. The
 * volume parameters are created from the composition track, so that track has to be made before
 * them. Section times are relative to the track, so moving it leaves them valid.
 */
#include "maker/AudioMixTrack.h"

using audio::MediaTime;
using audio::MediaTimeRange;

std::shared_ptr<AudioMixTrack> AudioMixTrack::trackWithURL(const std::string& url, const std::string& name)
{
    auto track = std::make_shared<AudioMixTrack>();
    track->m_name = name;
    track->m_url = url;
    track->m_asset = audio::Asset::create(url);
    track->m_sourceStart = MediaTime::zero();
    track->m_sourceDuration = audio::assetDuration(*track->m_asset);
    track->m_targetDuration = track->m_sourceDuration;
    return track;
}

std::shared_ptr<AudioMixTrack> AudioMixTrack::copy() const
{
    // The copy's list points to the same section objects, so a volume change with forWhole on
    // either track alters the sections of both, but only its own base volume.
    return std::make_shared<AudioMixTrack>(*this);
}

void AudioMixTrack::setSourceStart_Duration(MediaTime start, MediaTime duration)
{
    m_sourceStart = start;
    m_sourceDuration = duration;
    // Equal durations make the part play at its own speed. Sections already added keep their
    // times, so an end fade has to be added after the part is chosen.
    m_targetDuration = duration;
}

void AudioMixTrack::setSourceStart_End(MediaTime start, MediaTime end)
{
    setSourceStart_Duration(start, end - start);
}

void AudioMixTrack::setVolumeByRatio(float ratio, bool forWhole)
{
    m_baseVolume *= ratio;
    if (forWhole) {
        for (const auto& s : m_sectionSettings)
            s->changeVolumeWithRatio(ratio);
    }
}

void AudioMixTrack::setVolumeByOffset(float offset, bool forWhole)
{
    m_baseVolume += offset;
    if (forWhole) {
        for (const auto& s : m_sectionSettings)
            s->changeVolumeWithOffset(offset);
    }
}

void AudioMixTrack::addBeginVolumeRampWithDuration(MediaTime duration)
{
    // The ramp takes the base volume as it is now; a later setVolume() does not move the fade's
    // upper level.
    addSectionSetting(AudioMixTrackSectionSetting::settingVolumeRampFromStartVolume(
        0, m_baseVolume, MediaTime::zero(), duration));
}

void AudioMixTrack::addEndVolumeRampWithDuration(MediaTime duration)
{
    // The start counts from the track's start, not from the source file's: a 30 s part with a 3 s
    // fade ramps from 27 s, wherever in the source the part begins.
    addSectionSetting(AudioMixTrackSectionSetting::settingVolumeRampFromStartVolume(
        m_baseVolume, 0, m_sourceDuration - duration, duration));
}

void AudioMixTrack::addBeginVolumeRampWithRatio(float ratio)
{
    addBeginVolumeRampWithDuration(m_sourceDuration.multiplyByFloat64(ratio));
}

void AudioMixTrack::addEndVolumeRampWithRatio(float ratio)
{
    addEndVolumeRampWithDuration(m_sourceDuration.multiplyByFloat64(ratio));
}

void AudioMixTrack::addSectionSetting(std::shared_ptr<AudioMixTrackSectionSetting> setting)
{
    if (setting)
        m_sectionSettings.push_back(std::move(setting));
}

bool AudioMixTrack::checkTime(const MediaTime& time) const
{
    return MediaTimeRange::make(m_sourceStart, m_sourceDuration).containsTime(time);
}

bool AudioMixTrack::checkDuration(const MediaTime& duration) const
{
    return duration.isValid() && m_sourceDuration.isValid() && duration <= m_sourceDuration;
}

bool AudioMixTrack::checkTimeRange(const MediaTime& start, const MediaTime& duration) const
{
    return MediaTimeRange::make(m_sourceStart, m_sourceDuration)
        .containsTimeRange(MediaTimeRange::make(start, duration));
}

bool AudioMixTrack::hasPlaceableTimes() const
{
    return MediaTimeRange::make(m_sourceStart, m_sourceDuration).isPlaceable()
        && MediaTimeRange::make(m_targetStart, m_targetDuration).isPlaceable();
}

std::shared_ptr<audio::CompositionTrack> AudioMixTrack::compositionTrackWithComposition(
    audio::Composition& composition) const
{
    // Tested before addMutableTrack(), so a refused track leaves the composition untouched.
    if (!hasPlaceableTimes())
        return nullptr;
    std::vector<audio::CompositionTrackSegment> segments {audio::CompositionTrackSegment::emptySegment(
        MediaTimeRange::make(MediaTime::zero(), m_targetStart - MediaTime::zero()))};
    if (m_asset) {
        const auto tracks = m_asset->tracksWithMediaType(audio::MediaType::Audio);
        // A source with no audio track still yields a composition track, holding just the leading
        // silence.
        if (!tracks.empty())
            segments.push_back(audio::CompositionTrackSegment::withURL(m_url, tracks.front().trackID,
                MediaTimeRange::make(m_sourceStart, m_sourceDuration),
                MediaTimeRange::make(m_targetStart, m_targetDuration)));
    }
    auto track = composition.addMutableTrack(audio::MediaType::Audio);
    // Placeable times make placeable, contiguous segments of equal lengths.
    track->setSegments(std::move(segments));
    return track;
}

std::shared_ptr<audio::AudioMixInputParameters> AudioMixTrack::audioMixInputParametersWithTrack(
    const audio::CompositionTrack& track) const
{
    auto parameters = audio::AudioMixInputParameters::create(track);
    parameters->setVolume(m_baseVolume, m_targetStart);
    for (const auto& s : m_sectionSettings)
        s->appendSettingToParameters(*parameters, *this);
    return parameters;
}
