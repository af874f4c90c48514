/*
 * Plays an item by wrapping a reader of its sound in a Feed that the sink pulls from, while a
 * delayed call on the main run loop marks the end. The time is computed, not counted from rendered
 * frames: a stored position plus the sink clock's advance since play. State shared with other
 * threads sits under m_lock, and slow or outward calls such as opening, attaching, detaching and
 * the listener run outside it. Each play, pause, item change or end raises m_run, which makes an
 * end call scheduled earlier void.
 */
#include "audio/Player.h"

#include "audio/ItemPcmReader.h"

#include "foundation/RunLoop.h"

#include <algorithm>
#include <vector>

namespace audio {

namespace {

constexpr const char* kEndSelector = "playerItemDidReachEnd";
constexpr std::int32_t kTimescale = 44100;

} // namespace

// What the sink pulls while the player plays: the item's sound from where playing started.
class Player::Feed : public RenderSource {
public:
    explicit Feed(std::unique_ptr<ItemPcmReader> reader)
        : m_reader(std::move(reader))
    {
    }

    std::size_t render(float* out, std::size_t frames) override
    {
        fnd::LockGuard guard(m_lock);
        m_block.clear();
        const std::size_t n = m_reader->read(m_block, frames);
        // The sink's buffer may already hold other sources' sound, so the block is read aside and
        // added. Fewer samples than asked for leave the rest of the buffer as it was.
        for (std::size_t i = 0; i < m_block.size(); ++i)
            out[i] += m_block[i];
        return n;
    }

    std::size_t readyFrames() const override
    {
        fnd::LockGuard guard(m_lock);
        return m_reader->bufferedFrames();
    }

private:
    mutable fnd::Mutex m_lock;
    std::unique_ptr<ItemPcmReader> m_reader RT_GUARDED_BY(m_lock);
    std::vector<float> m_block RT_GUARDED_BY(m_lock);
};

std::shared_ptr<Player> Player::create(std::shared_ptr<OutputSink> sink)
{
    return std::shared_ptr<Player>(new Player(sink ? std::move(sink) : OutputSink::shared()));
}

Player::Player(std::shared_ptr<OutputSink> sink)
    : m_sink(std::move(sink))
{
}

Player::~Player()
{
    // The delayed call holds only a weak pointer, so a pending end does not keep the player alive;
    // here it is also taken off the run loop.
    fnd::RunLoop::main().cancelPerforms(this);
    stopFeed();
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    bool wasPlaying = false;
    {
        fnd::LockGuard guard(m_lock);
        // Read before the flag is cleared: play() returns at once while m_playing is set, so the
        // restart below needs it false and the old state remembered.
        wasPlaying = m_playing;
        m_item = std::move(item);
        m_playing = false;
        m_atEnd = false;
        m_position = 0;
        ++m_run;
    }
    fnd::RunLoop::main().cancelPerforms(this, kEndSelector);
    stopFeed();
    if (wasPlaying)
        play();
}

std::shared_ptr<PlayerItem> Player::currentItem() const
{
    fnd::LockGuard guard(m_lock);
    return m_item;
}

void Player::play()
{
    std::shared_ptr<PlayerItem> item;
    double position = 0;
    {
        fnd::LockGuard guard(m_lock);
        if (!m_item || m_playing || m_atEnd)
            return;
        item = m_item;
        position = m_position;
    }
    // Opening decodes the first blocks of every source: not under the lock the monitor's reads take.
    auto reader = ItemPcmReader::open(*item, position, m_sink->format());
    const MediaTime duration = item->duration();
    // With a duration of 10 s and a position of 4 s the end is due in 6 s. An item without a
    // numeric duration gets 0 and ends on the loop's next chance.
    const double remaining = duration.isNumeric() ? std::max(0.0, duration.seconds() - position) : 0;
    std::uint64_t run = 0;
    {
        fnd::LockGuard guard(m_lock);
        // The lock was released while the reader opened, so the item is compared again before
        // playing is recorded for it.
        if (m_item != item)
            return;
        m_playing = true;
        m_startedAt = m_sink->now();
        run = ++m_run;
    }
    // Without a reader nothing is attached, but the time still moves and the end still comes, so
    // the item plays as silence.
    if (reader) {
        m_feed = std::make_shared<Feed>(std::move(reader));
        m_sink->attach(m_feed);
    }
    std::weak_ptr<Player> weak = weak_from_this();
    fnd::RunLoop::main().performAfter(this, kEndSelector, remaining, [weak, run] {
        if (auto self = weak.lock())
            self->reachedEnd(run);
    });
}

void Player::pause()
{
    {
        fnd::LockGuard guard(m_lock);
        if (!m_playing)
            return;
        // Must come before m_playing is cleared, since positionLocked returns the old stored
        // position for a player that is not playing.
        m_position = positionLocked();
        m_playing = false;
        ++m_run;
    }
    fnd::RunLoop::main().cancelPerforms(this, kEndSelector);
    stopFeed();
}

float Player::rate() const
{
    fnd::LockGuard guard(m_lock);
    return m_playing ? 1.0f : 0.0f;
}

double Player::positionLocked() const
{
    if (!m_playing || !m_item)
        return m_position;
    const double duration = m_item->duration().isNumeric() ? m_item->duration().seconds() : 0;
    // Started at position 3 with the clock at 100, a clock of 102.5 gives 5.5. The inner max keeps
    // a clock reading before the start from moving the time back, and the min holds it at the
    // duration while the end call is still due.
    return std::min(duration, m_position + std::max(0.0, m_sink->now() - m_startedAt));
}

MediaTime Player::currentTime() const
{
    fnd::LockGuard guard(m_lock);
    if (!m_item)
        return MediaTime::invalid();
    const MediaTime duration = m_item->duration();
    if (m_atEnd)
        return duration;
    const double position = positionLocked();
    // The duration is returned as it is, because going through seconds and kTimescale could round
    // it to a slightly different time.
    if (duration.isNumeric() && position >= duration.seconds())
        return duration;
    return MediaTime::fromSeconds(position, kTimescale);
}

void Player::stopFeed()
{
    if (auto feed = std::exchange(m_feed, nullptr))
        m_sink->detach(feed.get());
}

void Player::reachedEnd(std::uint64_t run)
{
    std::shared_ptr<PlayerItem> item;
    {
        fnd::LockGuard guard(m_lock);
        // A pause, a new item or a later play has raised m_run since this end was scheduled.
        if (run != m_run || !m_item)
            return;
        const MediaTime duration = m_item->duration();
        m_position = duration.isNumeric() ? duration.seconds() : 0;
        m_atEnd = true;
        m_playing = false;
        ++m_run;
        item = m_item;
    }
    stopFeed();
    // Called with the lock released and the state already at the end, so the listener may read the
    // time or set a new item. One set here stays paused until play(), as m_playing is already
    // false.
    if (on_itemDidPlayToEnd)
        on_itemDidPlayToEnd(item);
}

} // namespace audio
