#pragma once

// audio::Player: plays one player item at a time into a sink (the shared output unless given): a ring
// file, the maker's mix of a ring and recorded pieces, a finished ringtone. Its time is the item's time
// line: it starts at 0 for each new item, moves with the sink's clock while playing, holds while paused,
// and at the item's end the player pauses itself with the time reading exactly the item's duration (never
// a hair short, so a caller comparing the time with the duration sees the end), then tells its listener on
// the main run loop. A new item keeps the rate: a playing player plays the new item from its start.
//
// currentItem() and currentTime() may be called from any thread (a page's monitor reads them); the rest
// belongs to the main thread.

#include "audio/MediaTime.h"
#include "audio/OutputSink.h"
#include "audio/PlayerItem.h"

#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace audio {

class Player : public std::enable_shared_from_this<Player> {
public:
    // An empty player (no item).
    static std::shared_ptr<Player> create(std::shared_ptr<OutputSink> sink = nullptr);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // None: no item (the time becomes invalid).
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    std::shared_ptr<PlayerItem> currentItem() const;

    // Rate 1. At the end of the item nothing more plays until a new item comes.
    void play();
    // Rate 0, the time kept.
    void pause();
    float rate() const;

    // Invalid without an item.
    MediaTime currentTime() const;

    // The end of an item, on the main run loop: the item that ended.
    std::function<void(const std::shared_ptr<PlayerItem>&)> on_itemDidPlayToEnd;

private:
    class Feed;
    explicit Player(std::shared_ptr<OutputSink> sink);
    // Seconds into the item now.
    double positionLocked() const RT_REQUIRES(m_lock);
    void stopFeed();
    void reachedEnd(std::uint64_t run);

    const std::shared_ptr<OutputSink> m_sink;
    mutable fnd::Mutex m_lock;
    std::shared_ptr<PlayerItem> m_item RT_GUARDED_BY(m_lock);
    bool m_playing RT_GUARDED_BY(m_lock) {false};
    bool m_atEnd RT_GUARDED_BY(m_lock) {false};
    double m_position RT_GUARDED_BY(m_lock) {0}; // where the time stood when play() was last called
    double m_startedAt RT_GUARDED_BY(m_lock) {0}; // the sink's clock then
    std::uint64_t m_run RT_GUARDED_BY(m_lock) {
        0}; // grows with every play, pause and item: an old end is not this one's

    // Main thread.
    std::shared_ptr<Feed> m_feed;
};

} // namespace audio
