/*
 * Exercises the ring and recording lists of LocalRecordManager, from adding tracks in memory
 * through saving to disk and loading them again. A saved file is read back by Python's plistlib,
 * so the store's own reader is not the only witness for its writer. The tests then restart on the
 * same device root and compare what was loaded. The manager's state is static, so tests that run
 * several cases reset it before each one, and the damaged-file test also clears the files on disk.
 */
#include "app/model/StoreFixture.h"

#include "model/TrackInfo.h"

#include "foundation/DateFormat.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Track = LocalRecordManager::Track;

class LocalRingStoreTest : public storetest::StoreFixture {
protected:
    static Track ring(std::int32_t id, std::int32_t ringType = 1)
    {
        auto track = std::make_shared<TrackInfo>();
        track->setTrkID(id);
        track->setTrkName(fnd::format("铃声%d", id));
        track->setRingType(ringType);
        return track;
    }
    // Recordings are told apart by their text record ID, where downloads use the numeric track ID;
    // the numeric ID is left unset here.
    static Track recording(const std::string& recordID, const std::string& name)
    {
        auto track = std::make_shared<TrackInfo>();
        track->setTrkRecordID(recordID);
        track->setTrkName(name);
        track->setRingType(2);
        return track;
    }
    static std::vector<std::int32_t> ids(const std::vector<Track>& list)
    {
        std::vector<std::int32_t> found;
        for (const Track& t : list)
            found.push_back(t->trkID());
        return found;
    }
};

TEST_F(LocalRingStoreTest, DownloadsSurviveARestartNewestFirstAndOnceEach)
{
    // The clock is set by hand because each added download takes its save time from it: 1002 keeps
    // 1300000000, while 1001 is added again later and gets the newer time.
    env().setWallTime(1300000000.0);
    LocalRecordManager::doLoadAll();
    LocalRecordManager::doAddTrkDown(ring(1001, 1));
    LocalRecordManager::doAddTrkDown(ring(1002, 2));
    // Past 2038: the save time keeps every bit.
    env().setWallTime(2200000000.5);
    // Adding 1001 a second time moves it rather than duplicating it: the list goes from 1002, 1001
    // to 1001, 1002. Its save time becomes 2200000000, without the half second.
    LocalRecordManager::doAddTrkDown(ring(1001, 1));
    EXPECT_EQ(ids(LocalRecordManager::getDownList()), (std::vector<std::int32_t> {1001, 1002}));
    EXPECT_EQ(ids(LocalRecordManager::getDownListWithType(2)), (std::vector<std::int32_t> {1002}));
    EXPECT_TRUE(LocalRecordManager::getDownListWithType(9).empty());
    EXPECT_EQ(LocalRecordManager::getDownTrkWithId(1001)->saveTime(), 2200000000LL);
    ASSERT_TRUE(LocalRecordManager::saveDownToDisk());

    const auto stored = readIndependently(storeFile("dl.plist"));
    ASSERT_TRUE(stored);
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ((*stored)["list"].size(), 2u);
    EXPECT_EQ((*stored)["list"][0]["objid"].intValue(), 1001);
    EXPECT_EQ((*stored)["list"][0]["saveTime"].longLongValue(), 2200000000LL);
    EXPECT_EQ((*stored)["list"][0]["name"].stringValue(), "铃声1001");
    EXPECT_EQ((*stored)["list"][1]["saveTime"].longLongValue(), 1300000000LL);

    restart();
    const auto& loaded = LocalRecordManager::getDownList();
    ASSERT_EQ(ids(loaded), (std::vector<std::int32_t> {1001, 1002}));
    EXPECT_EQ(loaded[0]->saveTime(), 2200000000LL);
    // The expected day goes through the same formatter in the same local zone, so the check holds
    // whatever zone the machine runs in.
    EXPECT_EQ(loaded[0]->trkSaveTime(), fnd::formatDate(2200000000.0, "yyyy-MM-dd"));
    EXPECT_EQ(loaded[1]->ringType(), 2);
    LocalRecordManager::doRmTrkDown(1001);
    // No track has the ID 4242; removing an unknown one must leave the list as it is.
    LocalRecordManager::doRmTrkDown(4242);
    EXPECT_EQ(ids(LocalRecordManager::getDownList()), (std::vector<std::int32_t> {1002}));
}

TEST_F(LocalRingStoreTest, RecordingsAndTheirNameCountersSurviveARestart)
{
    LocalRecordManager::doLoadAll();
    const std::string dataFolder = Global::getDocumentFile();
    LocalRecordManager::doAddTrkDIY(recording("r1", "DIY_Snow001"));
    LocalRecordManager::doAddTrkDIY(recording("r2", "DIY_Snow002"));
    // Its file moved with the data folder: found again under "Record".
    auto moved = recording("r3", "Mine");
    // The stored folder does not match the current data folder. After the restart r3 is pointed at
    // the file of the same name under the current Record folder, which is written below; r4 has no
    // such file and keeps its old path.
    moved->setTargetFilePath("/var/mobile/OldPlace/Record/Mine.m4r");
    LocalRecordManager::doAddTrkDIY(moved);
    auto lost = recording("r4", "Lost");
    lost->setTargetFilePath("/var/mobile/OldPlace/Record/Lost.m4r");
    LocalRecordManager::doAddTrkDIY(lost);
    ASSERT_TRUE(fnd::files::write(dataFolder + "/Record/Mine.m4r", std::string("ring")));
    // 001 and 002 are taken, so 003 is offered. The call also sets the counter kept under the key
    // "1001" to 3, which saveDIYToDisk writes along with the list.
    EXPECT_EQ(LocalRecordManager::defaultNewDiyName("DIY_Snow", 1001), "DIY_Snow003");
    ASSERT_TRUE(LocalRecordManager::saveDIYToDisk());

    const auto counters = readIndependently(storeFile("diy_count.plist"));
    ASSERT_TRUE(counters);
    EXPECT_EQ((*counters)["1001"].longLongValue(), 3);
    // Python evaluates this expression on the loaded list v, leaving just the record IDs, newest
    // first.
    const auto list = readIndependently(storeFile("diy.plist"), "[e[\"trkRecordID\"] for e in v[\"list\"]]");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, fnd::Value::array({"r4", "r3", "r2", "r1"}));

    restart();
    EXPECT_EQ(LocalRecordManager::getDIYList().size(), 4u);
    EXPECT_EQ(LocalRecordManager::getDIYTrkWithId("r3")->targetFilePath(), dataFolder + "/Record/Mine.m4r");
    EXPECT_EQ(
        LocalRecordManager::getDIYTrkWithId("r4")->targetFilePath(), "/var/mobile/OldPlace/Record/Lost.m4r");
    EXPECT_TRUE(LocalRecordManager::isExistsDIYTrkName("DIY_Snow002"));
    // Only a whole name counts as existing, not the beginning of one.
    EXPECT_FALSE(LocalRecordManager::isExistsDIYTrkName("DIY_Snow00"));
    // Offered but never recorded: offered again.
    EXPECT_EQ(LocalRecordManager::defaultNewDiyName("DIY_Snow", 1001), "DIY_Snow003");
    // The same record ID replaces the earlier entry: r2 comes to the front under its new name and
    // the count stays at four.
    LocalRecordManager::doAddTrkDIY(recording("r2", "DIY_Snow002b"));
    EXPECT_EQ(LocalRecordManager::getDIYList().front()->trkName(), "DIY_Snow002b");
    EXPECT_EQ(LocalRecordManager::getDIYList().size(), 4u);
}

TEST_F(LocalRingStoreTest, DefaultRecordingNames)
{
    struct Case {
        const char* prefix;
        std::vector<std::string> names;
        const char* expected;
    };
    std::vector<std::string> thousand;
    // Fills 001 to 999, so that the next number has to outgrow three digits.
    for (int i = 1; i <= 999; ++i)
        thousand.push_back(fnd::format("DIY_Snow%03d", i));
    // The offered number is the first free one after the prefix: 001, 002 and 004 give 003. A
    // repeated prefix is seen through, so "DIY_SnowDIY_Snow005" takes 5, and digits count up to
    // the first other character, so "7a" takes 7. "a7" has no leading digits and takes nothing.
    // The last case has pattern characters in its prefix, which must match literally:
    // "DIY_aab(002" does not take 2.
    const std::vector<Case> cases = {
        {"DIY_Snow", {}, "DIY_Snow001"},
        {"DIY_Snow", {"DIY_Snow001", "DIY_Snow002", "DIY_Snow004"}, "DIY_Snow003"},
        {"DIY_Snow", {"DIY_Snow001", "DIY_Snow002", "DIY_Snow003", "DIY_Snow004", "DIY_SnowDIY_Snow005"},
            "DIY_Snow006"},
        {"DIY_Snow",
            {"DIY_Snow001", "DIY_Snow7a", "DIY_Snow002", "DIY_Snow003", "DIY_Snow004", "DIY_Snow005",
                "DIY_Snow006"},
            "DIY_Snow008"},
        {"DIY_Snow", {"DIY_Snowa7"}, "DIY_Snow001"},
        {"DIY_Snow", {"Other001", "DIY_Rain001"}, "DIY_Snow001"},
        {"DIY_Snow", thousand, "DIY_Snow1000"},
        {"DIY_a+b(", {"DIY_a+b(001", "DIY_aab(002"}, "DIY_a+b(002"},
    };
    for (const Case& c : cases) {
        // All cases ask for the same ID 7, so names and counters left from the previous case would
        // change the answer.
        LocalRecordManager::resetForTests();
        int n = 0;
        for (const std::string& name : c.names)
            LocalRecordManager::doAddTrkDIY(recording(fnd::format("r%d", ++n), name));
        EXPECT_EQ(LocalRecordManager::defaultNewDiyName(c.prefix, 7), c.expected) << c.names.size();
    }
}

// Each damaged file is kept aside, its list starts empty (the templates from their defaults) and the user
// is told; the next save writes a good file beside the kept one.
TEST_F(LocalRingStoreTest, ADamagedFileIsKeptAsideAndTheListStartsAfresh)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* notice;
    };
    // A well-formed property list with the wrong shape: "list" holds text instead of an array, so
    // parsing succeeds and the failure comes later.
    const std::string listIsText = fnd::plist::toXml(fnd::Value::dictionary({{"list", "oops"}}));
    // Both unreadable bytes and readable files of the wrong shape count as damaged. The binary
    // case passes its length because the bytes begin with a zero, which would otherwise end the
    // string at once. A bad counter file is reported under the recordings' notice.
    const Case cases[] = {
        {"dl.plist", "garbage, no property list", "loadDownByDisk exception:"},
        {"dl.plist", listIsText, "loadDownByDisk exception:"},
        {"diy.plist", std::string("\0\1\2", 3), "loadDIYByDisk exception:"},
        {"diy_count.plist", fnd::plist::toXml(fnd::Value::array({1})), "loadDIYByDisk exception:"},
        {"mb.plist", listIsText, "loadTemplateByDisk exception:"},
        {"hy.plist", fnd::plist::toXml(fnd::Value::dictionary({{"a", 1}})), "loadContactByDisk exception:"},
    };
    for (const Case& c : cases) {
        LocalRecordManager::resetForTests();
        Notices::resetForTests();
        fnd::files::createDirectories(Global::localRecordsPath());
        ASSERT_TRUE(fnd::files::write(storeFile(c.file), c.bytes));
        LocalRecordManager::doLoadAll();
        // rfind from position 0 matches only at the start, so this tests that the notice begins
        // with the expected text.
        EXPECT_EQ(notice().rfind(c.notice, 0), 0u) << c.file << ": " << notice();
        EXPECT_GT(notice().size(), std::string(c.notice).size()) << "the reason follows";
        EXPECT_EQ(fnd::files::readText(storeFile(c.file) + ".bad"), c.bytes) << c.file;
        // The damaged file is moved, not copied: nothing remains under its own name until the next
        // save.
        EXPECT_FALSE(fnd::files::exists(storeFile(c.file))) << c.file;
        EXPECT_TRUE(LocalRecordManager::getDownList().empty());
        EXPECT_TRUE(LocalRecordManager::getDIYList().empty());
        EXPECT_EQ(LocalRecordManager::getTemplateList().size(), 8u) << c.file;
        // The list is usable and the next save leaves the kept file alone.
        auto track = ring(1001);
        // One track serves both lists, so it needs a record ID for the recordings beside its
        // numeric ID for the downloads.
        track->setTrkRecordID(std::string("r1"));
        LocalRecordManager::doAddTrkDown(track);
        LocalRecordManager::doAddTrkDIY(track);
        LocalRecordManager::doSaveAll();
        EXPECT_TRUE(readIndependently(storeFile(c.file))) << c.file;
        EXPECT_EQ(fnd::files::readText(storeFile(c.file) + ".bad"), c.bytes) << c.file;
        // The device root is shared by all cases. A dl.plist saved here would be loaded by the
        // next case and its download list would not be empty.
        for (const char* file : {"dl.plist", "diy.plist", "diy_count.plist", "mb.plist", "hy.plist"}) {
            fnd::files::remove(storeFile(file));
            fnd::files::remove(storeFile(file) + ".bad");
        }
    }
}

} // namespace
