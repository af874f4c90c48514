#pragma once

// PlayUtilRows: the ring rows' player (cells/PlayerSeam) bound to the application's one player controller,
// PlayUtil. The rows sit below the player in the layering and reach it only through the seam; whoever starts
// the ring pages (the application delegate, the runner, the tests) installs this once.

#include "cells/PlayerSeam.h"

class PlayUtilRows : public PlayerSeam::Player {
public:
    // Makes PlayUtil the player every row asks.
    static void install();

    std::int32_t getTrackID() override;
    std::optional<std::string> getTrackRecordID() override;
    bool isPlaying() override;
    void playOrPause() override;
    void stop() override;
    void play(const std::shared_ptr<TrackInfo>& track) override;
    void removeDelegateForMode(std::string_view mode);
};
