#pragma once

// audio::AudioMix: the volume of each track of a composition over time. A track's input parameters hold
// volume points and volume ramps on the composition's time line:
//   - before the first setting the volume is 1.0;
//   - a point holds its volume until the next setting;
//   - a ramp moves linearly from its start volume to its end volume over its range, then holds the end
//     volume until the next setting;
//   - a setting that starts where another starts replaces it (the later one wins), so a fade-in ramp
//     added after a base volume at the same time is not lost;
//   - a setting that starts inside a ramp cuts the ramp short there.
// Volumes are kept as given (negative ones too); whoever applies them takes a negative volume as 0.
//
// Like a composition, a mix is built on one thread; readers use a frozen copy.

#include "audio/Composition.h"
#include "audio/MediaTime.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace audio {

class AudioMixInputParameters {
public:
    struct Setting {
        MediaTime start;
        MediaTime duration; // zero for a point
        float startVolume {1};
        float endVolume {1};
        bool isRamp() const { return duration > MediaTime::zero(); }
    };

    static std::shared_ptr<AudioMixInputParameters> create(const CompositionTrack& track);
    static std::shared_ptr<AudioMixInputParameters> create(int trackID);

    int trackID() const { return m_trackID; }
    // False (nothing changes) for a time that is invalid, not numeric or negative.
    bool setVolume(float volume, MediaTime time);
    bool setVolumeRamp(float startVolume, float endVolume, MediaTimeRange range);
    // In time order.
    const std::vector<Setting>& settings() const { return m_settings; }

    // The volume at a time, as given (not clamped).
    float volumeAt(const MediaTime& time) const;

private:
    explicit AudioMixInputParameters(int trackID)
        : m_trackID(trackID)
    {
    }
    void insert(Setting setting);

    int m_trackID;
    std::vector<Setting> m_settings;
};

class AudioMix {
public:
    static std::shared_ptr<AudioMix> create();

    void setInputParameters(std::vector<std::shared_ptr<AudioMixInputParameters>> parameters);
    const std::vector<std::shared_ptr<AudioMixInputParameters>>& inputParameters() const
    {
        return m_parameters;
    }
    // The first parameters for the track, or none.
    std::shared_ptr<const AudioMixInputParameters> parametersForTrack(int trackID) const;

    std::shared_ptr<const AudioMix> copy() const;

private:
    AudioMix() = default;

    std::vector<std::shared_ptr<AudioMixInputParameters>> m_parameters;
};

// A track's volume sample by sample at one sample rate, for a renderer that walks forward through the
// time line: gains() fills consecutive frames, cheaply when each call continues where the last ended.
// Gains are clamped at 0.
class VolumeCurve {
public:
    VolumeCurve() = default; // 1.0 throughout
    VolumeCurve(const AudioMixInputParameters& parameters, std::int32_t sampleRate);

    void gains(std::int64_t firstFrame, std::span<float> out);

private:
    struct Piece {
        std::int64_t firstFrame; // the first frame at or after the setting's start
        double startFrame; // the setting's start in frames, exactly
        double lengthFrames; // the ramp's length in frames; 0 for a point
        float startVolume;
        float endVolume;
    };
    float gainAt(const Piece& piece, std::int64_t frame) const;

    std::vector<Piece> m_pieces;
    std::size_t m_cursor {0}; // the piece in force at the last frame asked for, or the count before the first
};

} // namespace audio
