/*
 * Lets each track write itself into a fresh composition, collects the volume parameters made for
 * the resulting composition tracks, and wraps composition and mix in one player item.
 */
#include "maker/AudioMixer.h"

void AudioMixer::addAudioMixTrack(std::shared_ptr<AudioMixTrack> track)
{
    if (track)
        m_tracks.push_back(std::move(track));
}

std::shared_ptr<audio::PlayerItem> AudioMixer::originPlayerItem() const
{
    const auto composition = audio::Composition::create();
    const auto mix = audio::AudioMix::create();
    std::vector<std::shared_ptr<audio::AudioMixInputParameters>> parameters;
    for (const auto& track : m_tracks) {
        // A track whose times were never set is left out, not played from a guessed place.
        const auto compositionTrack = track->compositionTrackWithComposition(*composition);
        if (compositionTrack)
            parameters.push_back(track->audioMixInputParametersWithTrack(*compositionTrack));
    }
    // One entry was added per placed track, so an empty list means that nothing could be placed.
    if (parameters.empty())
        return nullptr;
    mix->setInputParameters(std::move(parameters));
    auto item = audio::PlayerItem::playerItemWithAsset(*composition);
    item->setAudioMix(mix.get());
    return item;
}
