#pragma once

// What the gallery's ring shots share: a player that stands still on one ring (or recording), as the rows
// show it while that one plays, and rings with the catalogue's figures filled in.

#include "cells/PlayerSeam.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TrackInfo;

class GalleryStillPlayer : public PlayerSeam::Player {
public:
    explicit GalleryStillPlayer(std::int32_t trkID, std::optional<std::string> recordID = std::nullopt)
        : m_trkID(trkID)
        , m_recordID(std::move(recordID))
    {
    }
    std::int32_t getTrackID() override { return m_trkID; }
    std::optional<std::string> getTrackRecordID() override { return m_recordID; }
    bool isPlaying() override { return true; }
    void playOrPause() override { }
    void stop() override { }
    void play(const std::shared_ptr<TrackInfo>&) override { }

private:
    std::int32_t m_trkID;
    std::optional<std::string> m_recordID;
};

// An online ring (type 2) with its length in seconds, size in KB and download and listen counts.
std::shared_ptr<TrackInfo> galleryRing(std::int32_t id, const char* name, const char* seconds, const char* kb,
    const char* downloads, const char* listens, std::int32_t ringType);
