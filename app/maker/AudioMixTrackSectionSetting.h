#pragma once

// AudioMixTrackSectionSetting: one volume point or volume ramp inside a mix track, its time measured from
// the track's start on the time line. Section volumes below 0 are applied as 0.

#include "audio/AudioMix.h"
#include "audio/MediaTime.h"

#include <cstdint>
#include <memory>

class AudioMixTrack;

class AudioMixTrackSectionSetting {
public:
    enum Type : std::int32_t { TypeNone = 0, TypeVolumePoint = 1, TypeVolumeRamp = 2 };

    // A section that does nothing: both times invalid, both volumes 0.
    AudioMixTrackSectionSetting() = default;
    static std::shared_ptr<AudioMixTrackSectionSetting> settingVolume(float volume, audio::MediaTime at);
    static std::shared_ptr<AudioMixTrackSectionSetting> settingVolumeRampFromStartVolume(
        float startVolume, float endVolume, audio::MediaTime at, audio::MediaTime duration);
    std::shared_ptr<AudioMixTrackSectionSetting> copy() const;

    // Points and ramps only.
    void changeVolumeWithRatio(float ratio);
    void changeVolumeWithOffset(float offset);

    // Adds this section to the track's volume parameters. False when it was refused (a time that is not
    // set or falls before the time line).
    bool appendSettingToParameters(
        audio::AudioMixInputParameters& parameters, const AudioMixTrack& track) const;

    std::int32_t type() const { return m_type; }
    const audio::MediaTime& sourceStart() const { return m_sourceStart; }
    void setSourceStart(audio::MediaTime time) { m_sourceStart = time; }
    const audio::MediaTime& sourceDuration() const { return m_sourceDuration; }
    void setSourceDuration(audio::MediaTime duration) { m_sourceDuration = duration; }
    float volumeStart() const { return m_volumeStart; }
    void setVolumeStart(float volume) { m_volumeStart = volume; }
    float volumeEnd() const { return m_volumeEnd; }
    void setVolumeEnd(float volume) { m_volumeEnd = volume; }

private:
    std::int32_t m_type {TypeNone};
    audio::MediaTime m_sourceStart;
    audio::MediaTime m_sourceDuration;
    float m_volumeStart {0};
    float m_volumeEnd {0};
};
