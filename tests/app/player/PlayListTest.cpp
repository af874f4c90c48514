/*
 * Drives the shared play list through appends, inserts, steps, removals, replacements and a save,
 * and compares ring ids in its two orders, sequence and shuffle, along with the current index. The
 * fixture sets up a new list before every test and feeds its shuffle from a queue of scripted
 * numbers, so a dealt order can be written down in advance. A test that needs a certain shuffle
 * fills the queue just before the call that draws from it. A counting delegate shows how many
 * change notices went out.
 */
#include "player/PlayList.h"
#include "player/PlayUtil.h"

#include "model/Global.h"
#include "model/TrackInfo.h"

#include "support/TestRoot.h"

#include "foundation/Bundle.h"
#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using Track = PlayList::Track;

// Every call builds a new object, so ring(1) twice gives two tracks that share an id but not an
// address. The tests on duplicates, moves and removals rely on this: the list has to match by id.
Track ring(int id)
{
    auto track = std::make_shared<TrackInfo>();
    track->setTrkID(id);
    track->setTrkName("铃声" + std::to_string(id));
    return track;
}

std::vector<int> ids(const std::vector<Track>& list)
{
    std::vector<int> out;
    for (const auto& t : list)
        out.push_back(t->trkID());
    return out;
}

class Changes : public PlaylistDelegate {
public:
    void OnPlaylistChange() override { ++count; }
    int count {0};
};

class PlayListTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        fresh();
    }
    // A new shared list whose random source hands out the numbers of the script, then zeros.
    void fresh()
    {
        // The reset comes first, since the delegate set below belongs to the new list. The queue
        // and the notice count are the fixture's own and are not reset here.
        PlayList::resetForTests();
        // The lambda reads the queue when a number is drawn, so a test may fill it after fresh()
        // has run.
        PlayList::setRandomSource([this] {
            if (numbers.empty())
                return 0u;
            const std::uint32_t n = numbers.front();
            numbers.pop_front();
            return n;
        });
        list().setDelegate(changes);
    }
    static PlayList& list() { return PlayList::instance(); }

    std::deque<std::uint32_t> numbers;
    std::shared_ptr<Changes> changes {std::make_shared<Changes>()};
};

// The shuffle places a new ring at random % (count - 1) with two or more rings, else at the end, and
// position 1 becomes 0: so it never lands second nor in the last two places.
TEST_F(PlayListTest, TheShufflePlacesNewRingsByItsRule)
{
    // Worked cases: four rings and 2 give 2 % 3 = 2, which stands; five and 1 give 1 % 4 = 1,
    // which becomes 0. One ring puts the new one at the end, position 1, which becomes 0 too. The
    // largest 32-bit number gives 4294967295 % 5 = 0, which holds only if the remainder is taken
    // unsigned.
    const struct {
        int count; // rings in the shuffle before
        std::uint32_t random;
        int expected;
    } cases[] = {{0, 7, 0}, {1, 7, 0}, {2, 0, 0}, {2, 5, 0}, {3, 1, 0}, {3, 2, 0}, {4, 2, 2}, {5, 3, 3},
        {5, 1, 0}, {6, 4294967295u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " rings, " << c.random);
        fresh();
        // A first or second ring draws no number, so the 7 of the first two cases is still queued
        // here and would otherwise steer the next fill.
        numbers.clear();
        for (int id = 1; id <= c.count; ++id)
            list().doAddRandomTrack(ring(id));
        // Set after the fill, so that the ring under test is the one that draws it.
        numbers.assign({c.random});
        EXPECT_EQ(list().doAddRandomTrack(ring(100)), c.expected);
        EXPECT_EQ(list().getTracksOfShuffle()[static_cast<std::size_t>(c.expected)]->trkID(), 100);
    }
}

// Three rings appended in one call, one of them already listed, make one notice and not two or
// three.
TEST_F(PlayListTest, AppendingKeepsEachRingOnceAndTellsOnce)
{
    list().appendTrack(ring(1));
    list().appendTrack(ring(1));
    EXPECT_EQ(changes->count, 1);
    list().appendTracks({ring(2), ring(1), ring(3)}, false);
    EXPECT_EQ(changes->count, 2);
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(list().getTracksOfShuffle().size(), 3u);
    EXPECT_EQ(list().trackIndex(3), 2);
    // The two lookups report a missing ring differently: trackIndex gives -10, indexOf gives -1. A
    // caller has to test for the value of the one it uses.
    EXPECT_EQ(list().trackIndex(99), -10);
    EXPECT_EQ(PlayList::indexOf(list().getTracksOfSequence(), 0), -1);
    EXPECT_EQ(PlayList::indexOf(list().getTracksOfSequence(), 99), -1);
    EXPECT_FALSE(list().getTrackAtIndex(3));
    EXPECT_FALSE(list().getTrackAtIndex(-1));
}

TEST_F(PlayListTest, InsertingInSequenceGoesJustBeforeTheLast)
{
    list().appendTracks({ring(1), ring(2), ring(3)}, false);
    list().insertTrack(ring(9));
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {1, 2, 9, 3}));
    // The current index moves to the inserted ring: 9 went in before 3, at index 2.
    EXPECT_EQ(list().getCurrentIndex(), 2);
    // A ring already listed moves.
    list().insertTrack(ring(1));
    // Ring 1 is taken out first, leaving 2, 9, 3, and then goes in before the last, so the list
    // stays at four rings.
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {2, 9, 1, 3}));
    EXPECT_EQ(list().getTracksOfShuffle().size(), 4u);
}

TEST_F(PlayListTest, SteppingWrapsAndDealsANewShuffle)
{
    list().appendTracks({ring(1), ring(2), ring(3)}, false);
    list().setCurrentIndex(2);
    list().goNext();
    EXPECT_EQ(list().getCurrentIndex(), 0);
    list().goPrev();
    EXPECT_EQ(list().getCurrentIndex(), 2);

    // With the script's zeros every ring went in front: the shuffle is the sequence reversed. At the wrap a
    // new one is dealt (from five rings on, the rule leaves a choice).
    list().appendTracks({ring(4), ring(5), ring(6)}, false);
    list().setPlayMode(PlayList::kShuffleMode);
    EXPECT_EQ(ids(list().getTracksOfShuffle()), (std::vector<int> {6, 5, 4, 3, 2, 1}));
    // Rings 1 and 2 draw nothing and give 2, 1. Ring 3 draws 0 and ring 4 draws 0, giving 4, 3, 2,
    // 1. Ring 5 draws 2 % 3 = 2, giving 4, 3, 5, 2, 1, and ring 6 draws 3 % 4 = 3, landing between
    // 5 and 2.
    numbers.assign({0, 0, 2, 3});
    list().setCurrentIndex(5);
    list().goNext();
    EXPECT_EQ(list().getCurrentIndex(), 0);
    EXPECT_EQ(ids(list().getTracksOfShuffle()), (std::vector<int> {4, 3, 5, 6, 2, 1}));
    // In shuffle mode the current ring is the one at the shuffle's index.
    EXPECT_EQ(list().getCurrent(), list().getTracksOfShuffle()[0]);
}

TEST_F(PlayListTest, RemovingKeepsTheShuffleInStepAndTheLastOneStopsThePlayer)
{
    list().appendTracks({ring(1), ring(2), ring(3)}, false);
    list().setCurrentIndex(2);
    list().removeTrackArray({ring(1)});
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {2, 3}));
    // The index drops from 2 to 1 with the removal, so it still points at ring 3.
    EXPECT_EQ(list().getCurrentIndex(), 1);
    EXPECT_EQ(list().getTracksOfShuffle().size(), 2u);
    list().removeTrackArray({ring(2), ring(3)});
    EXPECT_EQ(list().getTracksCount(), 0);
    EXPECT_TRUE(list().getTracksOfShuffle().empty());
    EXPECT_EQ(PlayList::objID(), -1);
}

TEST_F(PlayListTest, ReplacingAtTheIndexKeepsRingsUnique)
{
    list().appendTracks({ring(1), ring(2), ring(3)}, false);
    list().setCurrentIndex(0);
    // Ring 3 takes the place of ring 1 at index 0, and its old entry at index 2 goes, so three
    // rings become two.
    list().replaceTrk(ring(3));
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {3, 2}));
    auto shuffle = ids(list().getTracksOfShuffle());
    // Sorted because the test is about which rings the shuffle holds, not where the replacement
    // landed.
    std::sort(shuffle.begin(), shuffle.end());
    EXPECT_EQ(shuffle, (std::vector<int> {2, 3}));
    list().setCurrentIndex(7);
    list().replaceTrk(ring(4)); // out of range: nothing
    EXPECT_EQ(list().getTracksCount(), 2);
}

// The list and its settings go to "playlist.json", written whole; the password only to the keychain.
TEST_F(PlayListTest, SavesAndLoadsWithThePasswordInTheKeychain)
{
    list().appendTracks({ring(1), ring(2)}, false);
    list().setCurrentIndex(1);
    list().setLogin(std::string("user"), std::string("s3cret"));
    list().set3G(true);
    list().noGuide();
    PlayList::setTagSuffix();
    ASSERT_TRUE(list().saveLocalData());

    const auto text = fnd::files::readText(PlayList::listFilePath());
    ASSERT_TRUE(text);
    // The raw text is searched, so the password would be found under whatever key it had been
    // written.
    EXPECT_EQ(text->find("s3cret"), std::string::npos);
    const auto stored = fnd::plist::readFile(PlayList::listFilePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["login"].stringValue(), "user");
    EXPECT_EQ((*stored)["list"].size(), 2u);
    EXPECT_EQ(fnd::Keychain::shared().text(fnd::Bundle::main().identifier(), "loginpw"), "s3cret");

    // Drops the list in memory, so that what is checked below must have come back from the file
    // and the keychain.
    fresh();
    list().loadLocalData();
    EXPECT_EQ(ids(list().getTracksOfSequence()), (std::vector<int> {1, 2}));
    EXPECT_EQ(list().getCurrentIndex(), 1);
    EXPECT_EQ(list().LoginName(), "user");
    EXPECT_EQ(list().LoginPassword(), "s3cret");
    EXPECT_TRUE(list().is3G());
    EXPECT_EQ(list().hasGuide(), 1);
    EXPECT_EQ(PlayList::newTagSuffix(), 1);
}

} // namespace
