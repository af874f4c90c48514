#include "audio/PlayerItem.h"

namespace audio {

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(const Composition& composition)
{
    return std::shared_ptr<PlayerItem>(new PlayerItem(composition.copy()));
}

void PlayerItem::setAudioMix(const AudioMix* mix)
{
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
