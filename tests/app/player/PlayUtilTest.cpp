/*
 * Plays rings through the app's player and checks what the rest of the app would notice: listener
 * calls, toasts, analytics events and the sound reaching the sink. A play takes one of two paths,
 * a file player when a download lies on the device or a streamer fed by the local test service,
 * and the tests tell them apart by which of the two objects exists. The listener records its calls
 * in order, so a test usually starts a play, runs until a condition holds and then reads the
 * record. Tests that look at a single step clear that record first.
 */
#include "app/player/SoundTesting.h"
#include "app/player/StreamTesting.h"

#include "downloads/DownList.h"
#include "model/TrackInfo.h"
#include "player/AudioStreamer.h"
#include "player/PlayUtil.h"

#include "device/Recorders.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using soundtest::kRate;

// Every call a listener hears, with the virtual time it came at.
class Listener : public PlayerDelegate {
public:
    // The duration and value stay 0 for calls other than OnUpdateProgress.
    struct Call {
        std::string name;
        double at {0};
        double duration {0};
        double value {0};
    };
    void OnPlay(const std::shared_ptr<TrackInfo>&) override { note("OnPlay"); }
    void OnEnd(const std::shared_ptr<TrackInfo>&) override { note("OnEnd"); }
    void OnPlayFinished(const std::shared_ptr<TrackInfo>&) override { note("OnPlayFinished"); }
    // The flag becomes part of the name, so a whole run of calls can be compared as a list of
    // strings.
    void OnStateChange(bool playing) override { note(playing ? "OnStateChange(YES)" : "OnStateChange(NO)"); }
    void OnUpdateProgress(double duration, double value) override
    {
        note("OnUpdateProgress", duration, value);
    }

    std::vector<Call> calls;
    // Progress is left out unless asked for, and repeated "OnStateChange(NO)" calls are folded
    // into one, since their number depends on how long the data takes. OnPlay, NO, NO, YES reads
    // as OnPlay, NO, YES. Other repeats are kept, so a doubled OnPlayFinished still shows.
    std::vector<std::string> names(bool withProgress = false) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (withProgress || c.name != "OnUpdateProgress")
                if (out.empty() || out.back() != c.name || c.name != "OnStateChange(NO)")
                    out.push_back(c.name);
        }
        return out;
    }
    std::vector<Call> progress() const
    {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.name == "OnUpdateProgress")
                out.push_back(c);
        return out;
    }
    // Counts the raw calls, without the folding that names() does.
    int count(const std::string& name) const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
    }

private:
    void note(std::string name, double duration = 0, double value = 0)
    {
        // The time is the main run loop's, which is virtual here, so a test can check the gaps
        // between calls almost exactly.
        calls.push_back({std::move(name), fnd::RunLoop::main().now(), duration, value});
    }
};

class PlayUtilTest : public soundtest::SoundFixture {
protected:
    void SetUp() override
    {
        soundtest::SoundFixture::SetUp();
        // The default ring previews the ten-second staircase, which is where the durations near 10
        // in the tests come from.
        service->setPreviewFile(kRing, staircasePath());
        track = ring(kRing, "晨光序曲");
        PlayUtil::addDelegate(listener, "test-page");
    }
    static std::shared_ptr<TrackInfo> ring(int id, const std::string& name)
    {
        auto t = std::make_shared<TrackInfo>();
        t->setTrkID(id);
        t->setTrkName(name);
        t->setRingsource(std::string("2"));
        return t;
    }
    // The stand-in's ring file (AAC in MPEG-4) put where a finished download of the track lies.
    void putDownloadedRing(const TrackInfo& t)
    {
        const auto path = service->ringFilePath(t.trkID());
        ASSERT_TRUE(path);
        std::ifstream in(*path, std::ios::binary);
        const fnd::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        // Has to be in place before play(), which chooses between file and stream as it starts.
        ASSERT_TRUE(fnd::files::write(DownList::getTrackPath(t), bytes));
    }
    // The actions logged under the playback category, in order, over the whole test. They add up
    // across plays, so a second failure makes two entries.
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (const auto& e : dev::Analytics::shared().events())
            if (e["category"].stringValue() == "铃声播放")
                out.push_back(e["action"].stringValue());
        return out;
    }
    // Stays true once the call has come, until a test clears the record.
    bool finished() const { return listener->count("OnPlayFinished") > 0; }

    static constexpr int kRing = 1001;
    std::shared_ptr<Listener> listener {std::make_shared<Listener>()};
    std::shared_ptr<TrackInfo> track;
};

// A preview: OnPlay, the buffering notice with OnStateChange while it waits for data, progress every
// 0.2 s while it plays, and OnPlayFinished once at its end.
TEST_F(PlayUtilTest, APreviewTellsItsListenersInOrder)
{
    PlayUtil::play(track);
    EXPECT_EQ(PlayUtil::getTrackID(), kRing);
    // The notice has to be caught here, while data is awaited, because it goes away once the
    // streamer plays.
    ASSERT_TRUE(spin([&] { return toastText() == "歌曲正在缓冲"; }));
    ASSERT_TRUE(
        spin([&] { return PlayUtil::currentStreamer() && PlayUtil::currentStreamer()->isPlaying(); }));
    ASSERT_TRUE(spin([&] { return !toastShowing(); }));
    ASSERT_TRUE(playUntil([&] { return finished(); }, 15));
    // Runs on past the end, so that a second OnPlayFinished or a late progress call would get into
    // the record and fail the checks below.
    playFor(1.0);

    const auto names = listener->names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "OnPlay");
    EXPECT_EQ(names[1], "OnStateChange(NO)");
    EXPECT_EQ(names.back(), "OnPlayFinished");
    EXPECT_EQ(listener->count("OnPlayFinished"), 1);
    EXPECT_EQ(listener->count("OnEnd"), 0);
    const auto progress = listener->progress();
    // Ten seconds at one call every 0.2 s make about fifty; forty leaves room for the start and
    // the end.
    ASSERT_GT(progress.size(), 40u);
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_NEAR(progress[i].at - progress[i - 1].at, 0.2, 1e-6);
        EXPECT_GE(progress[i].value, progress[i - 1].value);
        EXPECT_LE(progress[i].value, progress[i].duration);
    }
    EXPECT_NEAR(progress.back().duration, 10.0, 0.1);
    EXPECT_NEAR(progress.back().value, 10.0, 0.3);
    // A preview that plays to its end logs no event; failures and stops do, as the tests below
    // show.
    EXPECT_TRUE(events().empty());
}

// A downloaded ring plays whole from its file (whatever its name says, the bytes are AAC in MPEG-4).
TEST_F(PlayUtilTest, ADownloadedRingPlaysFromItsFile)
{
    putDownloadedRing(*track);
    PlayUtil::play(track);
    // There is a file player and no streamer as soon as play() returns, before the run loop has
    // turned.
    EXPECT_FALSE(PlayUtil::currentStreamer());
    ASSERT_TRUE(PlayUtil::currentPlayer());
    EXPECT_EQ(PlayUtil::instance()->cacheFileName(), DownList::getTrackPath(*track));
    ASSERT_TRUE(playUntil([&] { return finished(); }, 15));
    EXPECT_EQ(listener->names().front(), "OnPlay");
    EXPECT_EQ(listener->names().back(), "OnPlayFinished");
    EXPECT_GE(listener->progress().size(), 5u);
    // The preview address was not asked for even once, so the sound came from the file alone.
    EXPECT_EQ(service->hits("get_listen"), 0);
}

// Bytes no player can decode fail at once, with the notice and the event, whether they lie on the device
// or come from the service.
TEST_F(PlayUtilTest, SoundThatCannotBePlayedSaysSo)
{
    // The bytes lie where a finished download would, so play() tries them as a file and fails
    // before it returns. That is why the toast can be checked without waiting.
    ASSERT_TRUE(fnd::files::write(DownList::getTrackPath(*track), streamtest::pseudoRandomBytes(60000, 3)));
    PlayUtil::play(track);
    EXPECT_EQ(toastText(), "歌曲播放失败");
    EXPECT_EQ(events(), std::vector<std::string> {"失败"});
    EXPECT_FALSE(PlayUtil::currentPlayer());

    const std::string noise = root().path() + "/noise.mp3";
    ASSERT_TRUE(fnd::files::write(noise, streamtest::pseudoRandomBytes(100000, 9)));
    service->setPreviewFile(1002, noise);
    PlayUtil::play(ring(1002, "噪声"));
    // Here the failure comes after the bytes have arrived and been refused, so the test waits for
    // the second event instead of checking at once.
    ASSERT_TRUE(playUntil([&] { return events().size() == 2; }, 10));
    EXPECT_EQ(toastText(), "歌曲播放失败");
    EXPECT_EQ(events(), (std::vector<std::string> {"失败", "失败"}));
    // A failure must not be reported as a finish, or a listener would take the ring as played.
    EXPECT_FALSE(finished());
}

// One ring at a time: a second play stops the first, and the sink never hears two.
TEST_F(PlayUtilTest, ASecondPlayStopsTheFirst)
{
    service->setPreviewFile(1002, staircasePath(true));
    PlayUtil::play(track);
    ASSERT_TRUE(playUntil([&] { return listener->progress().size() >= 5; }));
    // Kept so that the first streamer can still be asked for its state after the second play has
    // replaced it.
    const auto first = PlayUtil::currentStreamer();
    PlayUtil::play(ring(1002, "第二首"));
    // The first streamer's thread is done by the time play returns.
    EXPECT_TRUE(first->isIdle());
    ASSERT_TRUE(playUntil([&] { return PlayUtil::currentStreamer()->progress() >= 1.0; }));
    // The sink keeps the highest number of sources it has had at once, so even a short overlap at
    // the change would show as 2.
    EXPECT_EQ(sink->maxSimultaneousSources(), 1);
    EXPECT_EQ(PlayUtil::getTrackID(), 1002);
}

TEST_F(PlayUtilTest, OfflineAPreviewSaysSoAfterOnPlay)
{
    setOnline(false);
    PlayUtil::play(track);
    // OnPlay goes out even though nothing can be fetched, so a listener cannot take it to mean
    // that sound will follow.
    EXPECT_EQ(listener->names(), std::vector<std::string> {"OnPlay"});
    // The notices say it in their own words when the network may not be used.
    EXPECT_EQ(toastText(), "您当前处于离线状态");
    EXPECT_FALSE(PlayUtil::currentStreamer());
}

TEST_F(PlayUtilTest, StoppingTellsTheListeners)
{
    // The id is 0 before a first play and -1 after clearPlayTrk(), so "no track" has two values.
    EXPECT_EQ(PlayUtil::getTrackID(), 0);
    // A stop with nothing playing still sends OnEnd.
    PlayUtil::stop();
    EXPECT_EQ(listener->names(), std::vector<std::string> {"OnEnd"});
    PlayUtil::play(track);
    ASSERT_TRUE(playUntil([&] { return !listener->progress().empty(); }));
    // Cleared so that the record holds just what stopWithDIY() sends.
    listener->calls.clear();
    PlayUtil::stopWithDIY();
    ASSERT_EQ(listener->names(true), (std::vector<std::string> {"OnStateChange(YES)", "OnUpdateProgress"}));
    // The closing progress is a fixed pair, 0.1 of 100, and not the place the ring had reached.
    EXPECT_EQ(listener->calls.back().duration, 100.0);
    EXPECT_EQ(listener->calls.back().value, 0.1);
    EXPECT_FALSE(PlayUtil::currentStreamer());
    // One stop event in all, although the test has called for two stops by now.
    EXPECT_EQ(events(), std::vector<std::string> {"停止"});
    PlayUtil::clearPlayTrk();
    EXPECT_EQ(PlayUtil::getTrackID(), -1);
    // No track: the toggle does nothing.
    listener->calls.clear();
    PlayUtil::playOrPause();
    EXPECT_TRUE(listener->calls.empty());
}

TEST_F(PlayUtilTest, ProgressOutsideTheRingIsNotPassedOn)
{
    PlayUtil::play(track);
    // The limits for a ten-second ring: 0.001 and 10.0 themselves pass, while 0.0005 and 10.01 are
    // dropped. The call goes straight to the player object, so the result is there at once.
    const struct {
        double value;
        bool passed;
    } cases[] = {{0.0005, false}, {0.001, true}, {10.0, true}, {10.01, false}};
    for (const auto& c : cases) {
        listener->calls.clear();
        PlayUtil::instance()->delegateOnUpdateProgress(10.0, c.value);
        EXPECT_EQ(listener->progress().size(), c.passed ? 1u : 0u) << c.value;
    }
}

// A local copy that fails to parse is deleted, fetched again and played again from the service, once.
TEST_F(PlayUtilTest, AFailingLocalCopyIsReplacedOnce)
{
    putDownloadedRing(*track);
    PlayUtil::play(track);
    const std::string copy = DownList::getTrackPath(*track);
    // The file itself is good; calling doError() directly stands for a parse failure in the middle
    // of playing it.
    PlayUtil::instance()->doError();
    EXPECT_FALSE(fnd::files::exists(copy));
    // The ring is on the download list again, which is how the deleted copy gets fetched anew.
    EXPECT_TRUE(DownList::instance()->getTrackAtID(kRing));
    ASSERT_TRUE(PlayUtil::currentStreamer()); // played again, from the service
    // The retry failing too ends there.
    PlayUtil::instance()->doError();
    EXPECT_EQ(toastText(), "歌曲播放失败");
}

TEST_F(PlayUtilTest, LocalCopiesCountFromTheirMinimumSize)
{
    const std::string name = "Cache/x.mp3";
    const std::string path = PlayUtil::getIFile() + "/" + name;
    ASSERT_TRUE(fnd::files::createDirectories(PlayUtil::getIFile() + "/Cache"));
    // One byte under the minimum counts as no copy, and exactly the minimum counts as one. The
    // content is all zeros, so the size alone decides and the bytes are not looked at.
    ASSERT_TRUE(fnd::files::write(path, fnd::Data(PlayUtil::kMinimumCachedFileSize - 1)));
    EXPECT_FALSE(PlayUtil::getCachePath(PlayUtil::kDocumentDirectory, name));
    ASSERT_TRUE(fnd::files::write(path, fnd::Data(PlayUtil::kMinimumCachedFileSize)));
    EXPECT_EQ(PlayUtil::getCachePath(PlayUtil::kDocumentDirectory, name), path);
}

} // namespace
