#pragma once

// AudioMixer: the ordered tracks of the ringtone maker's time line (the background ring, named
// "Background", and the recorded pieces). Each avPlayerItem() call builds a new player item from the
// tracks as they are then: one composition track and one set of volume parameters per track; later
// changes to the mixer do not reach an item already made.

#include "maker/AudioMixTrack.h"

#include "audio/PlayerItem.h"

#include <memory>
#include <vector>

inline constexpr const char* kBackgroundTrackName = "Background";

class AudioMixer {
public:
    AudioMixer() = default;
    void addAudioMixTrack(std::shared_ptr<AudioMixTrack> track);
    const std::vector<std::shared_ptr<AudioMixTrack>>& tracks() const { return m_tracks; }
    // A new list of the same tracks.
    std::shared_ptr<AudioMixer> copy() const { return std::make_shared<AudioMixer>(*this); }

    // All tracks mixed; none when there is no track whose times can be placed.
    std::shared_ptr<audio::PlayerItem> avPlayerItem() const { return originPlayerItem(); }
    std::shared_ptr<audio::PlayerItem> originPlayerItem() const;

private:
    std::vector<std::shared_ptr<AudioMixTrack>> m_tracks;
};
