#pragma once

// PlayerSeam: what the ring rows ask of the one ring-preview player: the current track id and record id,
// whether it plays, and the row's play and pause buttons. The calls go to the player controller (PlayUtil)
// unless a stand-in is installed: tests install one to put a row's ring into any play state without a
// stream, the runner's gallery one that stands still on a ring. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TrackInfo;

class PlayerSeam {
public:
    class Player {
    public:
        virtual ~Player() = default;
        virtual std::int32_t getTrackID() = 0;
        virtual std::optional<std::string> getTrackRecordID() = 0;
        virtual bool isPlaying() = 0;
        virtual void playOrPause() = 0;
        virtual void stop() = 0;
        // play:url:data: with the track and neither address nor bytes.
        virtual void play(const std::shared_ptr<TrackInfo>& track) = 0;
    };

    PlayerSeam() = delete;

    static std::int32_t getTrackID();
    // None, or a non-empty record id (an empty one counts as none).
    static std::optional<std::string> getTrackRecordID();
    static bool isPlaying();
    static void playOrPause();
    static void stop();
    static void play(const std::shared_ptr<TrackInfo>& track);

    // The stand-in the calls go to; none: the player controller.
    static void install(std::shared_ptr<Player> player);
    static const std::shared_ptr<Player>& installed();
};
