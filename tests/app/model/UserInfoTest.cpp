/*
 * Checks that a user record reads a login reply and survives being stored. Replies go through
 * read() into a new UserInfo; the storage tests use setters, toJson() and a property list file,
 * then read() again. Unset texts must come back unset, while numbers and flags are written in any
 * case.
 */
#include "model/UserInfo.h"

#include "app/model/RecordTesting.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fnd::Value;
using Text = std::optional<std::string>;

UserInfo read(const Value& dict)
{
    UserInfo u;
    u.initByJson(dict);
    return u;
}

class UserInfoTest : public recordtest::InZone { };
RECORD_ZONES(UserInfoTest);

TEST_P(UserInfoTest, ReadsTheLoginReply)
{
    // The mobile number is beyond 32 bits and must become its full decimal text. The two keys that
    // differ only in case hold different values, which shows that "btype" is the one read.
    UserInfo u = read(Value::dictionary({{"uid", 10086}, {"username", "u1"}, {"nickname", "小明"},
        {"type", "2"}, {"istruemobile", 1}, {"picpath", "http://p"}, {"mobile", 13800000000LL},
        {"email", nullptr}, {"btype", "qq"}, {"bType", "wrong"}}));
    EXPECT_EQ(u.uid(), "10086");
    EXPECT_EQ(u.username(), "u1");
    EXPECT_EQ(u.nickname(), "小明");
    EXPECT_EQ(u.type(), 2);
    EXPECT_EQ(u.istruemobile(), 1);
    EXPECT_EQ(u.picpath(), "http://p");
    EXPECT_EQ(u.mobile(), "13800000000");
    EXPECT_EQ(u.email(), std::nullopt);
    EXPECT_EQ(u.bType(), "qq");
}

// The given number itself is not kept: 5 and -1 are both stored as true and come back as 1.
TEST_P(UserInfoTest, VerifiedFlagIsStoredAsABooleanAndReadsBackAsOneOrZero)
{
    struct Case {
        int given;
        bool stored;
        int back;
    };
    const Case cases[] = {{1, true, 1}, {0, false, 0}, {5, true, 1}, {-1, true, 1}};
    for (const auto& c : cases) {
        UserInfo u;
        u.setIstruemobile(c.given);
        const Value stored = throughPlistFile(u.toJson());
        ASSERT_TRUE(stored["istruemobile"].isBool()) << c.given;
        EXPECT_EQ(stored["istruemobile"].boolValue(), c.stored) << c.given;
        EXPECT_EQ(read(stored).istruemobile(), c.back) << c.given;
    }
}

TEST_P(UserInfoTest, StoredUserReadsBackFromARealPlistFile)
{
    UserInfo u;
    u.setUid("42");
    u.setUsername("name");
    u.setNickname("");
    u.setType(3);
    u.setIstruemobile(1);
    u.setMobile("13800000000");
    u.setBType("weibo");
    const Value stored = throughPlistFile(u.toJson());
    // picpath and email were not set, so they have no key. The nickname was set to an empty text
    // and does have one.
    EXPECT_EQ(recordtest::keysOf(stored),
        (std::set<std::string> {"uid", "username", "nickname", "type", "mobile", "btype", "istruemobile"}));
    EXPECT_TRUE(stored["type"].isInteger());

    UserInfo back = read(stored);
    EXPECT_EQ(back.uid(), "42");
    EXPECT_EQ(back.username(), "name");
    EXPECT_EQ(back.nickname(), "");
    EXPECT_EQ(back.type(), 3);
    EXPECT_EQ(back.istruemobile(), 1);
    EXPECT_EQ(back.picpath(), std::nullopt);
    EXPECT_EQ(back.mobile(), "13800000000");
    EXPECT_EQ(back.email(), std::nullopt);
    EXPECT_EQ(back.bType(), "weibo");

    // Even an empty user writes these two keys, because they come from numbers and not from
    // optional texts.
    EXPECT_EQ(recordtest::keysOf(UserInfo().toJson()), (std::set<std::string> {"type", "istruemobile"}));
}

TEST(UserInfo, ListFactoryMakesOneRecordPerDictionaryInOrder)
{
    // The array between the two dictionaries is skipped, so "b" moves up to index 1.
    auto list = UserInfo::getListJson(Value::array(
        {Value::dictionary({{"uid", "a"}}), Value::array({}), Value::dictionary({{"uid", "b"}})}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->uid(), "a");
    EXPECT_EQ(list[1]->uid(), "b");
}

} // namespace
