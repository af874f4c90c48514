/*
 * Forwards each player call to an installed Player or, when there is none, to PlayUtil. The choice
 * is made anew on every call, so installing or removing a player takes effect at once.
 */
#include "cells/PlayerSeam.h"

#include "foundation/ResetRegistry.h"
#include "player/PlayUtil.h"

#include <utility>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { PlayerSeam::install(nullptr); }};

namespace {

std::shared_ptr<PlayerSeam::Player>& slot()
{
    // Created on first use, so code that runs during static initialisation also finds a ready,
    // empty slot.
    static std::shared_ptr<PlayerSeam::Player> player;
    return player;
}

} // namespace

std::int32_t PlayerSeam::getTrackID()
{
    return slot() ? slot()->getTrackID() : PlayUtil::getTrackID();
}

std::optional<std::string> PlayerSeam::getTrackRecordID()
{
    auto id = slot() ? slot()->getTrackRecordID() : PlayUtil::getTrackRecordID();
    // An empty record id from either source becomes none, so callers need only one test.
    if (id && id->empty())
        return std::nullopt;
    return id;
}

bool PlayerSeam::isPlaying()
{
    return slot() ? slot()->isPlaying() : PlayUtil::isPlaying();
}

void PlayerSeam::playOrPause()
{
    if (slot())
        slot()->playOrPause();
    else
        PlayUtil::playOrPause();
}

void PlayerSeam::stop()
{
    if (slot())
        slot()->stop();
    else
        PlayUtil::stop();
}

void PlayerSeam::play(const std::shared_ptr<TrackInfo>& track)
{
    if (slot())
        slot()->play(track);
    else
        PlayUtil::play(track);
}

void PlayerSeam::install(std::shared_ptr<Player> player)
{
    // Passing null brings PlayUtil back.
    slot() = std::move(player);
}

const std::shared_ptr<PlayerSeam::Player>& PlayerSeam::installed()
{
    return slot();
}
