#pragma once

// PlayerDelegate: what the one ring-preview player tells its named listeners (pages, cells). Every call is
// optional and comes on the main thread, to each listener in the order it registered.

#include <memory>

class TrackInfo;

class PlayerDelegate {
public:
    virtual ~PlayerDelegate() = default;
    // A play starts (before anything may fail for want of the network).
    virtual void OnPlay(const std::shared_ptr<TrackInfo>& /*track*/) { }
    // At the start of every stop, with the current track (none after clearPlayTrk).
    virtual void OnEnd(const std::shared_ptr<TrackInfo>& /*track*/) { }
    // The ring played to its end.
    virtual void OnPlayFinished(const std::shared_ptr<TrackInfo>& /*track*/) { }
    // Declared for listeners; the player never sends it.
    virtual void OnPlaying() { }
    // Whether the whole-file player is playing (false while a stream plays).
    virtual void OnStateChange(bool /*isPlaying*/) { }
    // Every 0.2 s while playing: the duration and the position, in seconds.
    virtual void OnUpdateProgress(double /*duration*/, double /*currentValue*/) { }
};
