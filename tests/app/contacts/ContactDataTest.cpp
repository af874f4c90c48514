#include "ContactsFixture.h"

#include "contacts/FirstLetters.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using Text = std::optional<std::string>;

class ContactDataTest : public ContactsTest { };

TEST_F(ContactDataTest, TheCacheIsOneListRefilledInPlace)
{
    // Never built: no contact, although the person exists.
    EXPECT_FALSE(ContactData::getContactWithRecoID(1));
    EXPECT_FALSE(ContactData::contactsWereRead());
    auto& list = ContactData::contactsArray(false);
    ASSERT_EQ(list.size(), 60u);
    EXPECT_TRUE(ContactData::contactsWereRead());
    EXPECT_EQ(&ContactData::contactsArray(false), &list);
    const auto zhang = ContactData::getContactWithRecoID(1);
    ASSERT_TRUE(zhang);
    zhang->setIsSel(true);

    tool("INSERT INTO ABPerson (First, Last) VALUES ('外', '来')");
    ContactData::addressBook()->revert();
    EXPECT_EQ(&ContactData::contactsArray(true), &list);
    EXPECT_EQ(list.size(), 61u);
    EXPECT_NE(ContactData::getContactWithRecoID(1), zhang);
    EXPECT_FALSE(ContactData::getContactWithRecoID(1)->isSel());
    EXPECT_EQ(ContactData::getContactWithRecoID(61)->contactName(), "来 外");

    // An address book that cannot be read gives an empty list, and says it was not read.
    std::filesystem::remove(abtest::addressBookFile());
    ContactData::setAddressBook(ab::AddressBook::create());
    EXPECT_TRUE(ContactData::contactsArray(true).empty());
    EXPECT_FALSE(ContactData::contactsWereRead());
}

TEST_F(ContactDataTest, AnExternalChangeReachesTheCallbackAndTheListReloads)
{
    // What the application delegate does: revert the book that changed, take a fresh handle, reload.
    auto& list = ContactData::contactsArray(false);
    int changes = 0;
    auto registration
        = ContactData::addressBook()->registerExternalChangeCallback([&](ab::AddressBook& changed) {
              changed.revert();
              ContactData::setAddressBook(ab::AddressBook::create());
              ContactData::contactsArray(true);
              ++changes;
          });
    tool("DELETE FROM ABPerson WHERE ROWID = 2; INSERT INTO ABPerson (Organization) VALUES ('新公司')");
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return changes == 1; }));
    EXPECT_EQ(list.size(), 60u);
    EXPECT_FALSE(ContactData::getContactWithRecoID(2));
    EXPECT_EQ(ContactData::getContactWithRecoID(61)->displayName(), "新公司");

    // The handle that was registered still hears later changes.
    tool("UPDATE ABPerson SET First = '四' WHERE ROWID = 1");
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return changes == 2; }));
    EXPECT_EQ(ContactData::getContactWithRecoID(1)->contactName(), "张 四");
}

TEST(ContactDataText, PrefixSearchIgnoresCase)
{
    const std::tuple<Text, Text, bool> cases[] = {
        {"张三", "张", true},
        {"Zhang", "zh", true},
        {"zhang", "ZHA", true},
        {"Ärger", "ä", true},
        {"张", "张三", false},
        {"Zhang", "zha ", false},
        {"abc", "", true},
        {{}, "a", false},
        {"a", {}, false},
    };
    for (const auto& [text, search, expected] : cases)
        EXPECT_EQ(ContactData::searchResult(text, search), expected) << text.value_or("(none)");
}

TEST(ContactDataText, PinyinFirstLetters)
{
    const std::pair<char16_t, char> rows[] = {
        {u'一', 'y'},
        {u'丁', 'd'},
        {u'七', 'q'},
        {u'万', 'w'},
        {u'三', 's'},
        {u'不', 'b'},
        {u'中', 'z'},
        {u'张', 'z'},
        {u'王', 'w'},
        {u'李', 'l'},
        {u'陈', 'c'},
        {u'黄', 'h'},
        {u'曾', 'c'},
        {u'解', 'j'},
        {u'单', 'd'},
        {u'乐', 'l'},
        {u'哦', 'o'},
        {u'欧', 'o'},
        {u'a', 'a'},
        {u'7', '7'},
        {u'Z', 'Z'},
    };
    for (const auto& [unit, letter] : rows)
        EXPECT_EQ(ContactData::pinyinFirstLetter(unit), letter) << static_cast<unsigned>(unit);
    EXPECT_EQ(ContactData::pinyinFirstLetter(0x9FA5), firstLetterArray[FirstLetterCount - 1]);
    EXPECT_EQ(ContactData::pinyinFirstLetter(0x9FA6), static_cast<signed char>(0xA6));
    EXPECT_LT(ContactData::pinyinFirstLetter(0x9FA6), 0);

    // Every character has a letter, and only the letters a pinyin syllable starts with occur.
    const std::string allowed = "abcdefghjklmnopqrstwxyz";
    std::set<char> seen(firstLetterArray, firstLetterArray + FirstLetterCount);
    for (char c : seen)
        EXPECT_NE(allowed.find(c), std::string::npos) << "letter " << int(c);
    EXPECT_EQ(seen.size(), allowed.size());
}

TEST_F(ContactDataTest, IndexLettersOfTheTemplatesContacts)
{
    ContactData::contactsArray(false);
    const std::pair<ab::RecordID, const char*> cases[] = {
        {1, "Z"}, // 张 三
        {8, "L"}, // 李 娜
        {12, "H"}, // 黄 磊
        {19, "Z"}, // 曾 志伟
        {20, "X"}, // 解 小东
        {21, "S"}, // 单 田芳
        {22, "Y"}, // 乐 嘉
        {23, "Q"}, // 仇 英
        {24, "P"}, // 朴 树
        {25, "Z"}, // 查 良镛
        {26, "N"}, // 能 文
        {40, "O"}, // 欧阳 宇
        {41, "B"}, // Brown Alice
        {43, "L"}, // lee david
        {44, "E"}, // Emma
        {48, "Z"}, // 中国移动
        {49, "1"}, // 12306 铁路客服
        {51, "3"}, // 365健身
        {52, "#"}, // @Home 宽带
        {53, "#"}, // ★小明
        {54, "L"}, // 林 思远ACME
        {55, "#"}, // no name, two phones
        {56, "#"}, // nothing at all
    };
    for (const auto& [id, letter] : cases)
        EXPECT_EQ(ContactData::indexLetter(*contact(id)), letter) << contact(id)->displayName();
    // Other scripts name no letter by their low bits ("あ" is U+3042, not "B").
    EXPECT_EQ(ContactData::indexLetterForName("あおい"), "#");
    EXPECT_EQ(ContactData::indexLetterForName("𠀀"), "#");
}

TEST_F(ContactDataTest, SearchByInitialsOrByName)
{
    // The contact picker's search: a contact is found when the initials of its name, or the name itself,
    // begin with the search text.
    auto found = [](const std::string& search) {
        std::vector<std::string> names;
        for (const auto& c : ContactData::contactsArray(false)) {
            const std::string name = c->displayName();
            std::string initials;
            const icu::UnicodeString units = icu::UnicodeString::fromUTF8(name);
            for (int i = 0; i < units.length(); ++i)
                initials += static_cast<char>(ContactData::pinyinFirstLetter(units.charAt(i)));
            if (ContactData::searchResult(initials, search) || ContactData::searchResult(name, search))
                names.push_back(name);
        }
        return names;
    };
    // The initials keep the blank between family and given name.
    EXPECT_EQ(found("zs"), (std::vector<std::string> {"Zsa Zsa"}));
    EXPECT_EQ(found("z s"), (std::vector<std::string> {"张 三"}));
    EXPECT_EQ(found("张"), (std::vector<std::string> {"张 三", "张 伟", "张 敏"}));
    EXPECT_EQ(found("BRO"), (std::vector<std::string> {"Brown Alice"}));
}

TEST_F(ContactDataTest, PhoneEntriesAndLabels)
{
    ContactData::contactsArray(false);
    const fnd::Array entries = ContactData::getPhoneNumberAndPhoneLabelArray(*contact(2));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(ContactData::getPhoneNameFromDic(entries[2]), "张 伟");
    EXPECT_EQ(entries[2][ContactData::KPhoneNumberDicDefine].stringValue(), "+86 139 0000 1111");
    EXPECT_EQ(ContactData::getPhoneNumberFromDic(entries[2]), "8613900001111");
    EXPECT_EQ(ContactData::getPhoneLabelFromDic(entries[2]), "其它");

    const std::pair<Text, Text> numbers[]
        = {{"+86 138-1234 5678", "8613812345678"}, {"", {}}, {{}, {}}, {"abc", ""}};
    for (const auto& [text, digits] : numbers)
        EXPECT_EQ(ContactData::getPhoneNumberFomat(text), digits);
    const std::pair<Text, Text> labels[] = {{"_$!<Mobile>!$_", "移动电话"}, {"_$!<HomeFAX>!$_", "住宅传真"},
        {"_$!<Other>!$_", "其它"}, {"公司总机", "公司总机"}, {{}, {}}};
    for (const auto& [stored, shown] : labels)
        EXPECT_EQ(ContactData::getPhoneLabelName(stored), shown);
    EXPECT_TRUE(ContactData::doesStringContain("13-8", "-"));
    EXPECT_FALSE(ContactData::doesStringContain("", "-"));
    EXPECT_TRUE(ContactData::doesStringContain("张三", "三"));

    // A phone is named by its identifier, which edits do not move.
    auto record = contact(2)->record();
    auto phones = *record->multiValue(ab::person::Phone);
    phones.removeAt(0);
    record->setMultiValue(ab::person::Phone, phones);
    const auto one = ContactData::getPhoneNumberAndPhoneLabelArrayFromABRecodID(record, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ((*one)[0][ContactData::KPhoneNumberDicDefine].stringValue(), "021-5432-8765");
    EXPECT_EQ(ContactData::getPhoneNameFromDic((*one)[0]), "张伟");
    EXPECT_FALSE(ContactData::getPhoneNumberAndPhoneLabelArrayFromABRecodID(record, 0));
    EXPECT_FALSE(ContactData::getPhoneNumberAndPhoneLabelArrayFromABRecodID(record, 7));
}

TEST_F(ContactDataTest, MatchingAPhoneToAContact)
{
    ContactData::contactsArray(false);
    using R = std::optional<std::string>;
    // name, digits, shown label, want the number, by name first -> answer
    const std::tuple<const char*, const char*, const char*, bool, bool, R> cases[] = {
        {"赵 敏", "000", "工作", true, true, "13700001111"}, // one phone: answered without comparing
        {"赵 敏", "000", "工作", false, true, "iPhone"},
        {"张 伟", "02154328765", "工作", true, false, "02154328765"}, // by number and label
        {"张 伟", "02154328765", "住宅", false, true, ""}, // the name matches, no phone does
        {"nobody", "13511112222", "未知", false, false, "移动电话"}, // "未知": by number alone
        {"nobody", "13600003333", "未知", false, false, ""}, // two phones, neither labelled "未知"
        {"nobody", "13600003333", "工作", true, false, R()},
    };
    for (const auto& [name, digits, label, number, byName, expected] : cases)
        EXPECT_EQ(
            ContactData::equalContactByAddressBookContacts(name, digits, label, number, byName), expected)
            << name << " " << digits << " " << label;

    EXPECT_EQ(ContactData::hasContactsExistInAddressBookByPhone("13811112222")["KPhoneNameDicDefine"],
        fnd::Value());
    const auto entry = ContactData::hasContactsExistInAddressBookByPhone("13511112222");
    EXPECT_EQ(entry[ContactData::KPhoneNameDicDefine].stringValue(), "李 娜");
    EXPECT_EQ(entry[ContactData::KPhoneLabelDicDefine].stringValue(), "移动电话");
    // Only first phones count.
    EXPECT_TRUE(ContactData::hasContactsExistInAddressBookByPhone("01065521234").isNull());
    EXPECT_EQ(ContactData::getContactsNameByPhoneNumberAndLabel("01065521234", "住宅"), "张 三");
    EXPECT_EQ(ContactData::byNameToGetContact("Emma")->recordID(), 44);
}

TEST_F(ContactDataTest, OnlyPeopleThisApplicationMadeLosePhonesOrLeave)
{
    ContactData::contactsArray(false);
    ab::Error error;
    EXPECT_FALSE(ContactData::addPhone(contact(2), "110"));
    EXPECT_FALSE(ContactData::removeSelfFromAddressBook(contact(2), &error));
    EXPECT_EQ(error.code, ab::Error::Code::InvalidRecord);
    EXPECT_EQ(tool("SELECT count(*) FROM ABMultiValue WHERE record_id = 2 AND property = 3"), "3\n");

    auto made = ABContact::contact();
    made->setFirstname("临时");
    ASSERT_TRUE(ContactData::addPhone(made, "13800000000"));
    ASSERT_TRUE(ContactData::addressBook()->addRecord(made->record()));
    ASSERT_TRUE(ContactData::addressBook()->save());
    EXPECT_EQ(tool("SELECT l.value, m.value FROM ABMultiValue m JOIN ABMultiValueLabel l ON l.ROWID = m.label"
                   " WHERE record_id = 61"),
        "_$!<Main>!$_|13800000000\n");
    ASSERT_TRUE(ContactData::removeSelfFromAddressBook(made, &error)) << error.description;
    EXPECT_EQ(tool("SELECT count(*) FROM ABPerson WHERE ROWID = 61"), "0\n");
}

} // namespace
