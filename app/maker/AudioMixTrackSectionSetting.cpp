/*
 * Holds one volume change, a point or a ramp, and writes it into a track's volume parameters. The
 * factories fix the type and times, the volumes can be shifted or scaled afterwards, and the
 * position on the time line is worked out only when the section is applied.
 */
#include "maker/AudioMixTrackSectionSetting.h"

#include "maker/AudioMixTrack.h"

#include <algorithm>

std::shared_ptr<AudioMixTrackSectionSetting> AudioMixTrackSectionSetting::settingVolume(
    float volume, audio::MediaTime at)
{
    auto setting = std::make_shared<AudioMixTrackSectionSetting>();
    setting->m_type = TypeVolumePoint;
    setting->m_sourceStart = at;
    setting->m_volumeStart = volume;
    return setting;
}

std::shared_ptr<AudioMixTrackSectionSetting> AudioMixTrackSectionSetting::settingVolumeRampFromStartVolume(
    float startVolume, float endVolume, audio::MediaTime at, audio::MediaTime duration)
{
    auto setting = std::make_shared<AudioMixTrackSectionSetting>();
    setting->m_type = TypeVolumeRamp;
    setting->m_sourceStart = at;
    setting->m_sourceDuration = duration;
    setting->m_volumeStart = startVolume;
    setting->m_volumeEnd = endVolume;
    return setting;
}

std::shared_ptr<AudioMixTrackSectionSetting> AudioMixTrackSectionSetting::copy() const
{
    return std::make_shared<AudioMixTrackSectionSetting>(*this);
}

void AudioMixTrackSectionSetting::changeVolumeWithRatio(float ratio)
{
    if (m_type == TypeNone)
        return;
    m_volumeStart *= ratio;
    m_volumeEnd *= ratio;
}

void AudioMixTrackSectionSetting::changeVolumeWithOffset(float offset)
{
    if (m_type == TypeNone)
        return;
    // The sum is kept below zero and clamped only when applied, so offsets can be undone: 0.3 less
    // 0.5 is stored as -0.2, plays as 0, and adding 0.5 gives 0.3 again.
    m_volumeStart += offset;
    m_volumeEnd += offset;
}

bool AudioMixTrackSectionSetting::appendSettingToParameters(
    audio::AudioMixInputParameters& parameters, const AudioMixTrack& track) const
{
    // Track-relative time becomes time-line time here: a point at 2 s in a track placed at 10 s
    // lands at 12 s.
    const audio::MediaTime at = track.targetStart() + m_sourceStart;
    switch (m_type) {
    case TypeVolumePoint:
        return parameters.setVolume(std::max(0.0f, m_volumeStart), at);
    case TypeVolumeRamp:
        return parameters.setVolumeRamp(std::max(0.0f, m_volumeStart), std::max(0.0f, m_volumeEnd),
            audio::MediaTimeRange::make(at, m_sourceDuration));
    default:
        return true;
    }
}
