/*
 * Stores TemplateInfo slots in a real property-list file and reads them back, in both time zones,
 * then covers lenient number reading and the list factory. Each case names the keys expected on
 * disk, since an unset text must leave no key behind.
 */
#include "model/TemplateInfo.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fnd::Value;
using Text = std::optional<std::string>;

TemplateInfo read(const Value& dict)
{
    TemplateInfo t;
    t.initByJson(dict);
    return t;
}

class TemplateInfoTest : public recordtest::InZone { };
RECORD_ZONES(TemplateInfoTest);

TEST_P(TemplateInfoTest, SlotsReadBackFromARealPlistFile)
{
    struct Case {
        int recordID;
        int tid;
        Text displayName;
        Text iconPath;
        std::set<std::string> keys;
    };
    // Unset and empty texts are kept apart: the last case stores both texts as empty keys, the
    // third stores neither. Negative and zero numbers are written like others, so recordID and tid
    // are present in every case.
    const Case cases[] = {
        {0, -1, "我", "me.png", {"recordID", "tid", "displayName", "iconPath"}},
        {12, -2, "妈妈", std::nullopt, {"recordID", "tid", "displayName"}},
        {0, 0, std::nullopt, std::nullopt, {"recordID", "tid"}},
        {-1, -3, "", "", {"recordID", "tid", "displayName", "iconPath"}},
    };
    for (const auto& c : cases) {
        TemplateInfo t;
        t.setRecordID(c.recordID);
        t.setTid(c.tid);
        t.setDisplayName(c.displayName);
        t.setIconPath(c.iconPath);
        const Value stored = throughPlistFile(t.toJson());
        EXPECT_EQ(recordtest::keysOf(stored), c.keys) << c.tid;
        EXPECT_TRUE(stored["tid"].isInteger());

        TemplateInfo back = read(stored);
        EXPECT_EQ(back.recordID(), c.recordID);
        EXPECT_EQ(back.tid(), c.tid);
        EXPECT_EQ(back.displayName(), c.displayName);
        EXPECT_EQ(back.iconPath(), c.iconPath);
    }
}

TEST_P(TemplateInfoTest, NumbersMayComeAsTexts)
{
    // Conversion works both ways: "-2" is read as a number with its sign, and 5 as the text "5".
    TemplateInfo t = read(Value::dictionary({{"recordID", "7"}, {"tid", "-2"}, {"displayName", 5}}));
    EXPECT_EQ(t.recordID(), 7);
    EXPECT_EQ(t.tid(), -2);
    EXPECT_EQ(t.displayName(), "5");
    EXPECT_EQ(t.iconPath(), std::nullopt);
}

TEST(TemplateInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The trailing "x" is no dictionary and yields no record.
    auto list = TemplateInfo::getListJson(
        Value::array({Value::dictionary({{"tid", -1}}), Value::dictionary({{"tid", -2}}), "x"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->tid(), -1);
    EXPECT_EQ(list[1]->tid(), -2);
}

} // namespace
