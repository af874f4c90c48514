/*
 * Fills RecommendInfo from dictionaries and sends it through a real property-list file, in both
 * time zones. The open address, rUuid, exists only in memory: it is neither read from a dictionary
 * nor written to one. Optional texts that were never set must come back unset.
 */
#include "model/RecommendInfo.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fnd::Value;

RecommendInfo read(const Value& dict)
{
    RecommendInfo r;
    r.initByJson(dict);
    return r;
}

class RecommendInfoTest : public recordtest::InZone { };
RECORD_ZONES(RecommendInfoTest);

TEST_P(RecommendInfoTest, ReadsItsKeysAndNeverTheOpenAddress)
{
    // The numeric url becomes the text "3021" and the textual type a number. Both spellings of the
    // open address are offered and ignored, and listType stays 0 despite the 4.
    RecommendInfo r = read(Value::dictionary(
        {{"objid", "9"}, {"name", "热门"}, {"text", "desc"}, {"picpath", "p"}, {"url", 3021}, {"position", 2},
            {"type", "2"}, {"rUuid", "app://"}, {"uuid", "app://"}, {"listType", 4}}));
    EXPECT_EQ(r.rID(), 9);
    EXPECT_EQ(r.rName(), "热门");
    EXPECT_EQ(r.rSynopsis(), "desc");
    EXPECT_EQ(r.rPicpath(), "p");
    EXPECT_EQ(r.rUrl(), "3021");
    EXPECT_EQ(r.position(), 2);
    EXPECT_EQ(r.rType(), 2);
    EXPECT_EQ(r.rUuid(), std::nullopt);
    EXPECT_EQ(r.listType(), 0);
}

TEST_P(RecommendInfoTest, StoredItemReadsBackFromARealPlistFile)
{
    RecommendInfo r;
    r.setRID(5);
    r.setRName("banner");
    r.setRUrl("http://x");
    r.setRType(1);
    r.setPosition(3);
    // Set so that its absence from the stored keys below means something.
    r.setRUuid("app://open");
    const Value stored = throughPlistFile(r.toJson());
    EXPECT_EQ(
        recordtest::keysOf(stored), (std::set<std::string> {"objid", "name", "url", "type", "position"}));
    EXPECT_TRUE(stored["position"].isInteger());

    RecommendInfo back = read(stored);
    EXPECT_EQ(back.rID(), 5);
    EXPECT_EQ(back.rName(), "banner");
    EXPECT_EQ(back.rSynopsis(), std::nullopt);
    EXPECT_EQ(back.rPicpath(), std::nullopt);
    EXPECT_EQ(back.rUrl(), "http://x");
    EXPECT_EQ(back.rType(), 1);
    EXPECT_EQ(back.position(), 3);
    EXPECT_EQ(back.rUuid(), std::nullopt);
}

TEST(RecommendInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The null between the two dictionaries is skipped and the order is kept.
    auto list = RecommendInfo::getListAppJson(
        Value::array({Value::dictionary({{"objid", 3}}), Value(), Value::dictionary({{"objid", 4}})}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->rID(), 3);
    EXPECT_EQ(list[1]->rID(), 4);
    EXPECT_TRUE(RecommendInfo::getListAppJson(Value(fnd::Array {})).empty());
}

} // namespace
