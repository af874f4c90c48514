/*
 * Forwards the rows' play, stop and state questions straight to PlayUtil's static functions; the
 * object keeps no state of its own, so install can hand the seam a fresh instance and the answers
 * stay those of PlayUtil.
 */
#include "pages/ring/PlayUtilRows.h"

#include "player/PlayUtil.h"

void PlayUtilRows::install()
{
    PlayerSeam::install(std::make_shared<PlayUtilRows>());
}

std::int32_t PlayUtilRows::getTrackID()
{
    return PlayUtil::getTrackID();
}

std::optional<std::string> PlayUtilRows::getTrackRecordID()
{
    return PlayUtil::getTrackRecordID();
}

bool PlayUtilRows::isPlaying()
{
    return PlayUtil::isPlaying();
}

void PlayUtilRows::playOrPause()
{
    PlayUtil::playOrPause();
}

void PlayUtilRows::stop()
{
    PlayUtil::stop();
}

void PlayUtilRows::play(const std::shared_ptr<TrackInfo>& track)
{
    PlayUtil::play(track);
}

void PlayUtilRows::removeDelegateForMode(std::string_view mode)
{
    PlayUtil::removeDelegateForMode(mode);
}
