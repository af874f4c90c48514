#pragma once

// audio::PlayerItem: what a player plays or a reader reads: a frozen composition and the audio mix to apply
// to it. Made on one thread and handed to others; nothing in it changes afterwards except the mix, which
// is set whole.

#include "audio/AudioMix.h"
#include "audio/Composition.h"
#include "foundation/ThreadSafety.h"

#include <memory>
#include <string>

namespace audio {

class PlayerItem {
public:
    // Takes a frozen copy of the composition as it is now.
    static std::shared_ptr<PlayerItem> playerItemWithAsset(const Composition& composition);
    // The asset's first audio track, whole, as the one track of a composition; an asset with no readable
    // audio gives an item of no duration.
    static std::shared_ptr<PlayerItem> playerItemWithAsset(const Asset& asset);
    static std::shared_ptr<PlayerItem> playerItemWithURL(const std::string& url);

    const std::shared_ptr<const Composition>& asset() const { return m_asset; }
    // A frozen copy of the mix as it is now; none clears it.
    void setAudioMix(const AudioMix* mix);
    std::shared_ptr<const AudioMix> audioMix() const;
    MediaTime duration() const { return m_asset->duration(); }

private:
    explicit PlayerItem(std::shared_ptr<const Composition> asset)
        : m_asset(std::move(asset))
    {
    }

    const std::shared_ptr<const Composition> m_asset;
    mutable fnd::Mutex m_mutex;
    std::shared_ptr<const AudioMix> m_audioMix RT_GUARDED_BY(m_mutex);
};

} // namespace audio
