#pragma once

// AudioMixTrack: one source file placed on the mix's time line: the part of the source that is used, where
// it starts on the time line, its base volume and its volume sections (points and ramps, timed from the
// track's start). It turns itself into a composition track and the volume parameters for it.
//
// Easy to get wrong: a track whose times are not all set and placeable (a position never given, a part
// that ends before it starts) is not put into a composition at all, rather than failing there.

#include "maker/AudioMixTrackSectionSetting.h"

#include "audio/Asset.h"
#include "audio/AudioMix.h"
#include "audio/Composition.h"
#include "audio/MediaTime.h"

#include <memory>
#include <string>
#include <vector>

class AudioMixTrack {
public:
    // Times invalid, volume 1.0, no sections.
    AudioMixTrack() = default;
    // The whole source, volume 1.0, no sections; the position stays unset until setTargetPosition().
    static std::shared_ptr<AudioMixTrack> trackWithURL(const std::string& url, const std::string& name);
    // Name and times copied, source shared, a new list of the same sections.
    std::shared_ptr<AudioMixTrack> copy() const;

    void setSourceStart_Duration(audio::MediaTime start, audio::MediaTime duration);
    void setSourceStart_End(audio::MediaTime start, audio::MediaTime end);
    void setTargetPosition(audio::MediaTime time) { m_targetStart = time; }
    void setVolume(float volume) { m_baseVolume = volume; }
    // forWhole: the sections too.
    void setVolumeByRatio(float ratio, bool forWhole);
    void setVolumeByOffset(float offset, bool forWhole);

    // Fade in from 0 to the base volume at the track's start; fade out from the base volume to 0 at its end.
    void addBeginVolumeRampWithDuration(audio::MediaTime duration);
    void addEndVolumeRampWithDuration(audio::MediaTime duration);
    // The same over that share of the source part.
    void addBeginVolumeRampWithRatio(float ratio);
    void addEndVolumeRampWithRatio(float ratio);
    void addSectionSetting(std::shared_ptr<AudioMixTrackSectionSetting> setting);

    bool checkTime(const audio::MediaTime& time) const;
    bool checkDuration(const audio::MediaTime& duration) const;
    bool checkTimeRange(const audio::MediaTime& start, const audio::MediaTime& duration) const;
    // Source part and position set, numeric and not negative.
    bool hasPlaceableTimes() const;

    // A new audio track in the composition: silence up to the position, then the source part. None (and
    // nothing added) when the times are not placeable.
    std::shared_ptr<audio::CompositionTrack> compositionTrackWithComposition(
        audio::Composition& composition) const;
    std::shared_ptr<audio::AudioMixInputParameters> audioMixInputParametersWithTrack(
        const audio::CompositionTrack& track) const;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& url() const { return m_url; }
    const std::shared_ptr<audio::Asset>& asset() const { return m_asset; }
    const audio::MediaTime& sourceStart() const { return m_sourceStart; }
    const audio::MediaTime& sourceDuration() const { return m_sourceDuration; }
    const audio::MediaTime& targetStart() const { return m_targetStart; }
    const audio::MediaTime& targetDuration() const { return m_targetDuration; }
    float baseVolume() const { return m_baseVolume; }
    const std::vector<std::shared_ptr<AudioMixTrackSectionSetting>>& sectionSettings() const
    {
        return m_sectionSettings;
    }

private:
    std::string m_name;
    std::string m_url;
    std::shared_ptr<audio::Asset> m_asset;
    audio::MediaTime m_sourceStart;
    audio::MediaTime m_sourceDuration;
    audio::MediaTime m_targetStart;
    audio::MediaTime m_targetDuration;
    float m_baseVolume {1.0f};
    std::vector<std::shared_ptr<AudioMixTrackSectionSetting>> m_sectionSettings;
};
