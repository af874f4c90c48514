#include "cells/PlayerSeam.h"

#include <utility>

namespace {

std::shared_ptr<PlayerSeam::Player>& slot()
{
    static std::shared_ptr<PlayerSeam::Player> player;
    return player;
}

} // namespace

std::int32_t PlayerSeam::getTrackID()
{
    return slot() ? slot()->getTrackID() : 0;
}

std::optional<std::string> PlayerSeam::getTrackRecordID()
{
    if (!slot())
        return std::nullopt;
    auto id = slot()->getTrackRecordID();
    if (id && id->empty())
        return std::nullopt;
    return id;
}

bool PlayerSeam::isPlaying()
{
    return slot() && slot()->isPlaying();
}

void PlayerSeam::playOrPause()
{
    if (slot())
        slot()->playOrPause();
}

void PlayerSeam::stop()
{
    if (slot())
        slot()->stop();
}

void PlayerSeam::play(const std::shared_ptr<TrackInfo>& track)
{
    if (slot())
        slot()->play(track);
}

void PlayerSeam::removeDelegateForMode(std::string_view mode)
{
    if (slot())
        slot()->removeDelegateForMode(mode);
}

void PlayerSeam::install(std::shared_ptr<Player> player)
{
    slot() = std::move(player);
}

const std::shared_ptr<PlayerSeam::Player>& PlayerSeam::installed()
{
    return slot();
}
