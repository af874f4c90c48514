/*
 * Builds items from a composition, an asset or a URL, each form reducing to the one before it, so
 * that every item ends up holding a copied composition. The mix is the one part replaced later, as
 * a shared pointer swapped under the mutex.
 */
#include "audio/PlayerItem.h"

namespace audio {

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(const Composition& composition)
{
    return std::shared_ptr<PlayerItem>(new PlayerItem(composition.copy()));
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(const Asset& asset)
{
    const auto composition = Composition::create();
    const auto tracks = asset.tracksWithMediaType(MediaType::Audio);
    const MediaTime duration = assetDuration(asset);
    if (!tracks.empty() && duration.isNumeric() && duration > MediaTime::zero()) {
        const auto range = MediaTimeRange::make(MediaTime::zero(), duration);
        composition->addMutableTrack(MediaType::Audio)
            ->setSegments({CompositionTrackSegment::withURL(asset.url(), tracks.front().trackID, range, range)});
    }
    return playerItemWithAsset(*composition);
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const std::string& url)
{
    return playerItemWithAsset(*Asset::create(url));
}

void PlayerItem::setAudioMix(const AudioMix* mix)
{
    // Copied before locking, so the mutex is held only for the swap. A reader that already took
    // the old mix keeps it alive through its own pointer.
    auto frozen = mix ? mix->copy() : nullptr;
    fnd::LockGuard guard(m_mutex);
    m_audioMix = std::move(frozen);
}

std::shared_ptr<const AudioMix> PlayerItem::audioMix() const
{
    fnd::LockGuard guard(m_mutex);
    return m_audioMix;
}

} // namespace audio
