/*
 * Covers how MsgInfo is filled from a dictionary, written back to one, and where its folder lies.
 * The parameterized tests run in both UTC and Asia/Shanghai, because the display time is worked
 * out in the local zone from a stored millisecond count. Round trips pass through a real
 * property-list file, so the types must survive the format as well as the values. The folder tests
 * depend on which device root is open, and one of them also on a global flag.
 */
#include "model/MsgInfo.h"
#include "model/Global.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using fnd::Value;
using Text = std::optional<std::string>;

MsgInfo read(const Value& dict)
{
    MsgInfo m;
    m.initByJson(dict);
    return m;
}

class MsgInfoTest : public recordtest::InZone { };
// Without this instantiation the TEST_P bodies below would have no zone to run in.
RECORD_ZONES(MsgInfoTest);

TEST_P(MsgInfoTest, DisplayTimeIsTheLocalTimeOfWholeSeconds)
{
    struct Case {
        Value time;
        long long dateTime;
        Text utc;
        Text shanghai;
    };
    // Times are milliseconds, cut down to whole seconds for display: 1999 shows 00:00:01, and
    // eight hours later in Shanghai. Values of 1 or less, and text that is no number, give no
    // display time, while 2 already does. Numeric text is accepted and a fraction is dropped.
    const Case cases[] = {
        {1000, 1000, "01-01 00:00:01", "01-01 08:00:01"},
        {1999, 1999, "01-01 00:00:01", "01-01 08:00:01"},
        {2, 2, "01-01 00:00:00", "01-01 08:00:00"},
        {1, 1, std::nullopt, std::nullopt},
        {0, 0, std::nullopt, std::nullopt},
        {-5000, -5000, std::nullopt, std::nullopt},
        {1700000000123LL, 1700000000123LL, "11-14 22:13:20", "11-15 06:13:20"},
        {"1700000000123", 1700000000123LL, "11-14 22:13:20", "11-15 06:13:20"},
        {1700000000123.9, 1700000000123LL, "11-14 22:13:20", "11-15 06:13:20"},
        {"abc", 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        MsgInfo m = read(Value::dictionary({{"time", c.time}}));
        EXPECT_EQ(m.mDateTime(), c.dateTime) << fnd::describe(c.time);
        EXPECT_EQ(m.mTime(), inShanghai() ? c.shanghai : c.utc) << fnd::describe(c.time);
    }
}

TEST_P(MsgInfoTest, ReadsItsOwnKeys)
{
    // The number 12 given as content is read as text, and "31" given as objid as a number.
    MsgInfo m = read(Value::dictionary({{"objid", "31"}, {"title", "新铃声"}, {"content", 12}, {"type", 3},
        {"url", "http://wrong"}, {"isNew", "YES"}, {"hasRead", 0}}));
    EXPECT_EQ(m.mID(), 31);
    EXPECT_EQ(m.mTitle(), "新铃声");
    EXPECT_EQ(m.mContent(), "12");
    EXPECT_EQ(m.mType(), 3);
    EXPECT_EQ(m.mUrl(), std::nullopt) << "the address travels as \"address\"";
    EXPECT_TRUE(m.isNew());
    EXPECT_FALSE(m.hasRead());
    EXPECT_EQ(read(Value::dictionary({{"address", "http://a"}})).mUrl(), "http://a");

    struct Flag {
        Value given;
        bool value;
    };
    // The same value is fed to both flags; a null value reads as false.
    const Flag flags[]
        = {{true, true}, {1, true}, {"y", true}, {"NO", false}, {"0", false}, {Value(), false}};
    for (const auto& f : flags) {
        MsgInfo flagged = read(Value::dictionary({{"isNew", f.given}, {"hasRead", f.given}}));
        EXPECT_EQ(flagged.isNew(), f.value) << fnd::describe(f.given);
        EXPECT_EQ(flagged.hasRead(), f.value) << fnd::describe(f.given);
    }
}

TEST_P(MsgInfoTest, StoredMessageReadsBackFromARealPlistFile)
{
    MsgInfo m;
    m.setMID(31);
    m.setMTitle("标题");
    m.setMContent("内容");
    m.setMType(1);
    m.setMDateTime(1700000000123LL);
    m.setIsNew(true);
    m.setHasRead(false);
    // No address was set, so its key is left out altogether instead of being stored empty.
    const Value stored = throughPlistFile(m.toJson());
    EXPECT_EQ(recordtest::keysOf(stored),
        (std::set<std::string> {"objid", "title", "content", "time", "type", "isNew", "hasRead"}));
    EXPECT_TRUE(stored["time"].isInteger());
    EXPECT_TRUE(stored["isNew"].isBool());
    EXPECT_TRUE(stored["hasRead"].isBool());

    MsgInfo back = read(stored);
    EXPECT_EQ(back.mID(), 31);
    EXPECT_EQ(back.mTitle(), "标题");
    EXPECT_EQ(back.mContent(), "内容");
    EXPECT_EQ(back.mType(), 1);
    EXPECT_EQ(back.mUrl(), std::nullopt);
    EXPECT_EQ(back.mDateTime(), 1700000000123LL);
    // The display time is not among the stored keys; it is derived again from "time" on reading.
    EXPECT_EQ(back.mTime(), inShanghai() ? "11-15 06:13:20" : "11-14 22:13:20");
    EXPECT_TRUE(back.isNew());
    EXPECT_FALSE(back.hasRead());

    // An empty address is different from none: it is stored and comes back as an empty text.
    m.setMUrl("");
    EXPECT_EQ(read(throughPlistFile(m.toJson())).mUrl(), "");
}

TEST(MsgInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The 5 is not a dictionary and is skipped without leaving a gap, so two records result.
    auto list = MsgInfo::getListJson(
        Value::array({Value::dictionary({{"objid", 2}}), 5, Value::dictionary({{"objid", 1}})}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->mID(), 2);
    EXPECT_EQ(list[1]->mID(), 1);
    EXPECT_TRUE(MsgInfo::getListJson(Value()).empty());
}

TEST(MsgInfo, FolderIsTheCachesOfAnOrdinaryApplication)
{
    support::TestRoot root(fnd::Dictionary {{"SystemApplication", false}});
    ASSERT_TRUE(root.isOpen());
    // Taken before and after the call to show that asking for the folder leaves the working
    // directory alone.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    const std::string folder = MsgInfo::getIFile();
    EXPECT_EQ(folder, root.device().cachesPath());
    EXPECT_EQ(folder.rfind("/var/mobile/Applications/", 0), 0u) << folder;
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the current folder never changes";
}

TEST(MsgInfo, FolderOfASystemApplicationIsInTheMobileLibrary)
{
    support::TestRoot root(fnd::Dictionary {{"SystemApplication", true}});
    ASSERT_TRUE(root.isOpen());
    Global::setHasChangePath(true); // what start-up decides for a system application
    EXPECT_EQ(MsgInfo::getIFile(), "/var/mobile/Library/MirdalSetupF_Caches");
    // The flag is global and would otherwise reach later tests. The check above is an EXPECT, so a
    // failure there still gets here.
    Global::setHasChangePath(false);
}

TEST(MsgInfo, NoFolderWithoutADevice)
{
    // No TestRoot is opened in this test, and the answer is then an empty path.
    EXPECT_EQ(MsgInfo::getIFile(), "");
}

} // namespace
