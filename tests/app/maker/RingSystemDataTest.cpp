/*
 * Exercises the ringtone maker's shared state and the paths it lives under. A test changes the
 * state through the shared object, then drops its own pointer and calls restart(), so what it
 * reads next can only have come from System.dat. This separates what is kept on disk, the tips
 * flag, from what starts over with a run, the serial numbers. Other tests cover transit data with
 * its notifications and the temporary recording folder.
 */
#include "maker/RingSystemData.h"
#include "maker/RingSystemKit.h"

#include "MakerTesting.h"

#include "foundation/Files.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "model/Global.h"

#include <gtest/gtest.h>

namespace {

namespace files = fnd::files;

class RingSystemDataTest : public support::DeviceTest {
protected:
    // A new run of the application: the state object is made again from the disk.
    void restart()
    {
        // The shared object is dropped before the root is opened again, so the next
        // sharedSystemData() call makes a new one.
        RingSystemData::resetForTests();
        root().reopen();
    }
    std::string systemDat() { return RingSystemKit::cachePathWithDirectory(std::nullopt, "System.dat"); }
};

TEST_F(RingSystemDataTest, TipsStartPendingAndSurviveARestartAsAKeyedArchive)
{
    auto data = RingSystemData::sharedSystemData();
    // 63 is binary 111111: each set bit is a tip still to be shown.
    EXPECT_EQ(data->recordTipsFlag(), 63);
    EXPECT_TRUE(files::isDirectory(RingSystemKit::domainPath()));
    EXPECT_EQ(RingSystemKit::domainPath(), Global::localRecordsPath() + "/DIY_Velquin_Mirdal");

    // The maker page shows the start and playback tips once.
    data->setRecordTipsFlag(data->recordTipsFlag() & ~(RecordTipStart | RecordTipPlayback));
    EXPECT_EQ(data->recordTipsFlag(), 60);
    // Without this the test would keep the old object alive over the restart.
    data.reset();
    restart();
    EXPECT_EQ(RingSystemData::sharedSystemData()->recordTipsFlag(), 60);

    // An independent reader sees the keyed form with the flag in the top-level object.
    const auto xml = makertest::capture("plistutil -i '" + files::resolve(systemDat()) + "' -f xml");
    ASSERT_TRUE(xml) << "plistutil could not read System.dat";
    const auto seen = fnd::plist::parse(*xml);
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["$archiver"].string(), fnd::KeyedArchive::kArchiver);
    // A keyed archive links its objects by number: $top holds a UID that is an index into
    // $objects, and the object's $class holds another index, leading to the entry with the class
    // name.
    const auto top = (*seen)["$top"]["$0"]["CF$UID"];
    ASSERT_TRUE(top.isInteger());
    const auto& objects = (*seen)["$objects"];
    const auto& object = objects[static_cast<std::size_t>(top.longLongValue())];
    EXPECT_EQ(object["RecordTipsFlag"], fnd::Value(60));
    const auto& description = objects[static_cast<std::size_t>(object["$class"]["CF$UID"].longLongValue())];
    EXPECT_EQ(description["$classname"].string(), "RingSystemData");
}

TEST_F(RingSystemDataTest, ADamagedOrForeignArchiveGivesTheFreshState)
{
    // No shared object has been asked for yet, so the test makes the folder itself before writing
    // into it.
    files::createDirectories(RingSystemKit::domainPath());
    // The first text has a binary plist's header but no body; the second is a well-formed plist
    // that is no keyed archive. Both must end in the default flag, not in an error.
    for (const std::string& bytes :
        {std::string("bplist00 cut short"), std::string("<plist><dict/></plist>")}) {
        ASSERT_TRUE(files::write(systemDat(), bytes));
        restart();
        EXPECT_EQ(RingSystemData::sharedSystemData()->recordTipsFlag(), 63) << bytes;
    }
}

TEST_F(RingSystemDataTest, TransitDataIsAnnouncedUnderItsKey)
{
    auto data = RingSystemData::sharedSystemData();
    std::vector<std::string> heard;
    auto& center = fnd::NotificationCenter::defaultCenter();
    int listener = 0;
    // The address of listener serves only as the observer's identity. The observer asks for one
    // name from one sender, and its block writes into heard by reference.
    center.addObserver(&listener, RING_TRANSIT_DATA_RING_NAME, static_cast<const ZelEvent*>(data.get()),
        [&](const fnd::Notification& n) { heard.push_back(n.name); });

    data->setTransitData("我的铃声", RING_TRANSIT_DATA_RING_NAME);
    EXPECT_EQ(data->transitDataForKey(RING_TRANSIT_DATA_RING_NAME).string(), "我的铃声");
    EXPECT_EQ(data->transitDataOnlyOnceForKey(RING_TRANSIT_DATA_RING_NAME).string(), "我的铃声");
    // The take before this one removed the entry, so this gives null, yet it still posts: one set
    // and two takes make 3 notifications.
    EXPECT_TRUE(data->transitDataOnlyOnceForKey(RING_TRANSIT_DATA_RING_NAME).isNull());
    EXPECT_TRUE(data->transitDatas().empty());
    EXPECT_EQ(heard.size(), 3u) << "a set and both takes post; a plain read does not";
    // Removed while heard is still alive, since the block holds a reference to it.
    center.removeObserver(&listener);
}

TEST_F(RingSystemDataTest, SerialNumbersCountWithinOneRun)
{
    auto data = RingSystemData::sharedSystemData();
    EXPECT_EQ(data->increaseRecordSerialNumber(), 1u);
    EXPECT_EQ(data->increaseRecordSerialNumber(), 2u);
    EXPECT_EQ(data->increaseRecordSerialNumber(), 3u);
    // Rings have a counter of their own: it starts at 1 although the record counter has already
    // reached 3.
    EXPECT_EQ(data->increaseRingSerialNumber(), 1u);
    data.reset();
    restart();
    // The counters are not restored from the archive, so a new run begins at 1 again.
    EXPECT_EQ(RingSystemData::sharedSystemData()->increaseRecordSerialNumber(), 1u);
}

TEST_F(RingSystemDataTest, PathsAndTheTemporaryRecordingFolder)
{
    const std::string domain = RingSystemKit::domainPath();
    // Both parts are optional and a part not given adds nothing, not even a slash.
    EXPECT_EQ(RingSystemKit::cachePathWithDirectory(std::nullopt, std::nullopt), domain);
    EXPECT_EQ(RingSystemKit::cachePathWithDirectory(std::nullopt, "System.dat"), domain + "/System.dat");
    EXPECT_EQ(RingSystemKit::cachePathWithDirectory("TmpRecord", std::nullopt), domain + "/TmpRecord");
    EXPECT_EQ(RingSystemKit::cachePathWithDirectory("TmpRecord", "Raw.wav"), domain + "/TmpRecord/Raw.wav");
    // Escaping works on UTF-8 bytes: the space becomes %20 and 铃 its three bytes E9 93 83, while
    // the slashes stay.
    EXPECT_EQ(RingSystemKit::fileURLWithPath("/var/a b/铃.m4r"), "file:///var/a%20b/%E9%93%83.m4r");

    // A file two folders deep shows that the reset clears the whole tree, not just the files at
    // the top.
    const std::string nested = RingSystemKit::cachePathWithDirectory("TmpRecord", "a/b");
    ASSERT_TRUE(files::createDirectories(nested));
    ASSERT_TRUE(files::write(nested + "/piece.wav", std::string_view("x")));
    RingSystemKit::resetTmpRecordCache();
    // The folder itself must be there after the reset, so that a recording can be written at once.
    EXPECT_TRUE(files::isDirectory(RingSystemKit::cachePathWithDirectory("TmpRecord", std::nullopt)));
    EXPECT_TRUE(files::list(RingSystemKit::cachePathWithDirectory("TmpRecord", std::nullopt)).empty());

    auto data = RingSystemData::sharedSystemData();
    ASSERT_TRUE(files::write(data->comperessedRingPath(), std::string_view("m4r")));
    EXPECT_EQ(data->comperessedRingPathALaw(), domain + "/ComperessedRing.wav");
    data->deleteComperessedRing();
    EXPECT_FALSE(files::exists(data->comperessedRingPath()));
}

} // namespace
