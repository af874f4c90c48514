#pragma once

// PlayerSeam: what the ring rows and the base page ask of the one ring-preview player (PlayUtil): the current
// track id and record id, whether it plays, the row's play and pause buttons, and letting a page go from the
// player's listeners. Every call goes to the installed player; with none installed nothing plays (no current
// track) and the calls do nothing.
//
// Binding: the application installs the player controller here as it starts (a forwarder to PlayUtil's class
// operations), tests install a player of their own. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
        virtual void removeDelegateForMode(std::string_view mode) = 0;
    };

    PlayerSeam() = delete;

    static std::int32_t getTrackID();
    // None, or a non-empty record id (an empty one counts as none).
    static std::optional<std::string> getTrackRecordID();
    static bool isPlaying();
    static void playOrPause();
    static void stop();
    static void play(const std::shared_ptr<TrackInfo>& track);
    static void removeDelegateForMode(std::string_view mode);

    // The player the calls go to; none: nothing plays.
    static void install(std::shared_ptr<Player> player);
    static const std::shared_ptr<Player>& installed();
};
