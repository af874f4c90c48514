/*
 * Checks how a ListInfo record is read from a dictionary, written back to one and built in bulk
 * from an array. The parameterised tests feed a dictionary through read(), or set fields and send
 * toJson() through a plist file, then compare the getters with what went in. The last two tests
 * need no file: they check the kinds of the wrapped numbers and the list factory.
 */
#include "model/ListInfo.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fnd::Value;

ListInfo read(const Value& dict)
{
    ListInfo l;
    l.initByJson(dict);
    return l;
}

class ListInfoTest : public recordtest::InZone { };
RECORD_ZONES(ListInfoTest);

TEST_P(ListInfoTest, ReadsItsOwnKeys)
{
    // Values come in mixed kinds on purpose: id is text but must read as the number 8, and spid is
    // a number but must read as the text "700". The near-miss key goodid carries 99, so a goods id
    // of 3 proves that only goodsid is used.
    ListInfo l = read(Value::dictionary({{"id", "8"}, {"name", "榜单"}, {"synopsis", "s"}, {"picpath", "p"},
        {"type", 1}, {"cid", 2}, {"isnew", "YES"}, {"goodsid", 3}, {"goodid", 99}, {"trklength", "30"},
        {"price", "2.5"}, {"spid", 700}, {"artname", "a"}}));
    EXPECT_EQ(l.listID(), 8);
    EXPECT_EQ(l.listName(), "榜单");
    EXPECT_EQ(l.listSynopsis(), "s");
    EXPECT_EQ(l.listPicpath(), "p");
    EXPECT_EQ(l.listType(), 1);
    EXPECT_EQ(l.listCid(), 2);
    EXPECT_TRUE(l.listIsnew());
    EXPECT_EQ(l.listGoodsid(), 3);
    EXPECT_EQ(l.listTrackDuration(), 30);
    // Reading keeps the fraction; it is lost only when the price is wrapped or stored.
    EXPECT_FLOAT_EQ(l.listPrice(), 2.5f);
    EXPECT_EQ(l.spid(), "700");
    EXPECT_EQ(l.artName(), "a");
}

TEST_P(ListInfoTest, PriceIsStoredAsItsWholePart)
{
    struct Case {
        float price;
        int stored;
    };
    // The fraction is cut towards zero, so -9.9 gives -9 and not -10. Prices beyond the int range
    // stop at its ends: 1e20 gives 2147483647. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int literal.
    const Case cases[]
        = {{9.9f, 9}, {-9.9f, -9}, {0.5f, 0}, {3, 3}, {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const auto& c : cases) {
        ListInfo l;
        l.setListPrice(c.price);
        EXPECT_EQ(l.list_Price(), Value(c.stored)) << c.price;
        const Value stored = throughPlistFile(l.toJson());
        ASSERT_TRUE(stored["price"].isInteger()) << c.price;
        EXPECT_EQ(stored["price"].intValue(), c.stored) << c.price;
        // The cut is permanent: a price of 9.9 is stored as 9 and reads back as 9.0.
        EXPECT_FLOAT_EQ(read(stored).listPrice(), static_cast<float>(c.stored)) << c.price;
    }
}

TEST_P(ListInfoTest, StoredSummaryReadsBackFromARealPlistFile)
{
    ListInfo l;
    l.setListID(8);
    l.setListName("榜单");
    l.setListType(1);
    l.setListCid(2);
    l.setListIsnew(true);
    l.setListGoodsid(3);
    l.setListTrackDuration(30);
    l.setSpid("sp");
    const Value stored = throughPlistFile(l.toJson());
    // Optional texts that were not set (synopsis, picpath, artname) leave no key, while price is
    // written although nothing set it.
    EXPECT_EQ(recordtest::keysOf(stored),
        (std::set<std::string> {
            "id", "name", "type", "cid", "isnew", "goodsid", "trklength", "spid", "price"}));
    EXPECT_TRUE(stored["isnew"].isBool());
    EXPECT_TRUE(stored["goodsid"].isInteger());

    ListInfo back = read(stored);
    EXPECT_EQ(back.listID(), 8);
    EXPECT_EQ(back.listName(), "榜单");
    EXPECT_EQ(back.listSynopsis(), std::nullopt);
    EXPECT_EQ(back.listPicpath(), std::nullopt);
    EXPECT_EQ(back.listType(), 1);
    EXPECT_EQ(back.listCid(), 2);
    EXPECT_TRUE(back.listIsnew());
    EXPECT_EQ(back.listGoodsid(), 3);
    EXPECT_EQ(back.listTrackDuration(), 30);
    EXPECT_EQ(back.spid(), "sp");
    EXPECT_EQ(back.artName(), std::nullopt);
}

TEST(ListInfo, NumberWrappersKeepTheirKinds)
{
    ListInfo l;
    l.setListID(1);
    l.setListIsnew(true);
    l.setListPrice(4.75f);
    EXPECT_TRUE(l.list_ID().isInteger());
    EXPECT_TRUE(l.list_Isnew().isBool());
    EXPECT_TRUE(l.list_Price().isInteger());
    EXPECT_EQ(l.list_Price(), Value(4));
}

TEST(ListInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The null third element is skipped, so three elements give two records and no empty entry.
    auto list = ListInfo::getListAppJson(
        Value::array({Value::dictionary({{"id", 1}}), Value::dictionary({{"id", 2}}), nullptr}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->listID(), 1);
    EXPECT_EQ(list[1]->listID(), 2);
}

} // namespace
