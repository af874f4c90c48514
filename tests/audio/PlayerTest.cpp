// The item player: its time line on the virtual clock, its exact end, items replaced while it plays, and
// its time read from another thread while the main thread plays and pauses.

#include "audio/AudioTest.h"

#include "audio/NullSink.h"
#include "audio/Player.h"
#include "support/WavFile.h"

#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using audio::MediaTime;
using audio::Player;
using audio::PlayerItem;

constexpr int kRate = 44100;

class PlayerTest : public audiotest::AudioTest {
protected:
    void SetUp() override
    {
        audiotest::AudioTest::SetUp();
        sink = audio::NullSink::create({{kRate, 2}, fnd::RunLoop::main().clock(), 1024, true, 0.001});
    }
    void TearDown() override
    {
        sink.reset();
        audiotest::AudioTest::TearDown();
    }
    // A tone of `seconds` at half scale, as a WAVE file.
    std::string tone(const std::string& name, double seconds, double frequency = 440)
    {
        const std::string path = root().path() + "/" + name;
        EXPECT_TRUE(support::writeWav(path, kRate, 2, static_cast<std::size_t>(seconds * kRate),
            [&](std::size_t f, int) { return 0.5 * std::sin(2 * M_PI * frequency * f / kRate); }));
        return path;
    }
    // Virtual time in small steps, each played by the sink before the next.
    void playFor(double seconds)
    {
        auto& loop = fnd::RunLoop::main();
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            loop.advance(0.01);
            loop.spinUntil([&] { return sink->caughtUp(); }, 10);
        }
    }

    std::shared_ptr<audio::NullSink> sink;
};

TEST_F(PlayerTest, TimeFollowsTheClockAndStopsExactlyAtTheEnd)
{
    auto player = Player::create(sink);
    EXPECT_FALSE(player->currentTime().isValid());
    auto item = PlayerItem::playerItemWithURL(tone("ring.wav", 1.0));
    EXPECT_EQ(item->duration(), MediaTime::make(kRate, kRate));
    std::vector<std::shared_ptr<PlayerItem>> ended;
    player->on_itemDidPlayToEnd = [&](const std::shared_ptr<PlayerItem>& i) { ended.push_back(i); };
    player->replaceCurrentItem(item);
    EXPECT_EQ(player->currentTime(), MediaTime::zero());

    player->play();
    playFor(0.4);
    EXPECT_NEAR(player->currentTime().seconds(), 0.4, 1e-6);
    player->pause();
    playFor(0.3);
    EXPECT_NEAR(player->currentTime().seconds(), 0.4, 1e-6);
    EXPECT_EQ(player->rate(), 0.0f);

    player->play();
    playFor(0.8);
    // Paused at the end with the time the item's duration, not a sample short; told once.
    EXPECT_EQ(player->currentTime(), item->duration());
    EXPECT_EQ(player->rate(), 0.0f);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended.front(), item);
    player->play();
    playFor(0.2);
    EXPECT_EQ(player->currentTime(), item->duration());

    // What was heard: the second of tone, at its level, and no more.
    const auto heard = sink->recording();
    double energy = 0;
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < heard.size(); i += 2) {
        energy += heard[i] * heard[i];
        sounding += std::abs(heard[i]) > 1e-4 ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(sounding) / kRate, 1.0, 0.02);
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(sounding)), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(PlayerTest, ANewItemStartsAtZeroAndKeepsTheRate)
{
    auto player = Player::create(sink);
    player->replaceCurrentItem(PlayerItem::playerItemWithURL(tone("a.wav", 2.0)));
    player->play();
    playFor(0.5);
    auto second = PlayerItem::playerItemWithURL(tone("b.wav", 2.0, 880));
    player->replaceCurrentItem(second);
    EXPECT_EQ(player->currentItem(), second);
    EXPECT_EQ(player->rate(), 1.0f);
    playFor(0.25);
    EXPECT_NEAR(player->currentTime().seconds(), 0.25, 1e-6);
    // No item: no time, nothing playing, and the old item's end never comes.
    player->replaceCurrentItem(nullptr);
    EXPECT_FALSE(player->currentTime().isValid());
    int ends = 0;
    player->on_itemDidPlayToEnd = [&](const std::shared_ptr<PlayerItem>&) { ++ends; };
    playFor(2.0);
    EXPECT_EQ(ends, 0);
    // A file that is no sound gives an item of no duration, which ends at once.
    const std::string text = root().path() + "/notes.txt";
    ASSERT_TRUE(fnd::files::write(text, std::string("not audio")));
    player->replaceCurrentItem(PlayerItem::playerItemWithURL(text));
    EXPECT_EQ(player->currentTime(), MediaTime::zero());
    player->play();
    playFor(0.05);
    EXPECT_EQ(ends, 1);
}

// The monitor of a page reads the time on its own thread while the main thread plays and pauses.
TEST_F(PlayerTest, TimeMayBeReadFromAnotherThread)
{
    auto player = Player::create(sink);
    player->replaceCurrentItem(PlayerItem::playerItemWithURL(tone("ring.wav", 1.0)));
    std::atomic<bool> done {false};
    std::atomic<int> reads {0};
    std::thread monitor([&] {
        while (!done) {
            const MediaTime t = player->currentTime();
            if (t.isValid() && player->currentItem())
                ++reads;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 10; ++i) {
        player->play();
        playFor(0.05);
        player->pause();
    }
    done = true;
    monitor.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-6);
}

} // namespace
