/*
 * Tests contacts in two ways. The name tests build loose contacts in memory and check how names,
 * organization and phone numbers combine into a title. The fixture tests open records of a
 * prepared address book by id and check that writes go to the record itself, and that pictures
 * reach the stored tables once the book is saved.
 */
#include "ContactsFixture.h"

#include "contacts/ABContact.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

namespace {

using Text = std::optional<std::string>;

TEST(ABContactNames, ContactNameDisplayNameAndNoName)
{
    struct Case {
        Text first, last, organization;
        std::vector<std::string> phones;
        const char* contactName;
        const char* displayName;
    };
    // Last name, space, first name, then the organization with no space before it: "张 三ACME".
    // Surrounding blanks and line breaks are trimmed. The phone number counts for the display name
    // only, where the first one is used as written, and "未知" is the last resort.
    const Case cases[] = {
        {"三", "张", {}, {}, "张 三", "张 三"},
        {{}, "张", {}, {}, "张", "张"},
        {"三", {}, {}, {}, "三", "三"},
        {{}, {}, "ACME", {}, "ACME", "ACME"},
        {"三", "张", "ACME", {}, "张 三ACME", "张 三ACME"},
        {" 三\n", {}, {}, {"1"}, "三", "三"},
        {{}, {}, {}, {"139-0000-8888", "13900009999"}, "", "139-0000-8888"},
        {{}, {}, {}, {}, "", "未知"},
    };
    for (const auto& c : cases) {
        auto contact = ABContact::contact();
        contact->setFirstname(c.first);
        contact->setLastname(c.last);
        contact->setOrganization(c.organization);
        ab::MultiValue phones(ab::MultiStringPropertyType);
        for (const auto& phone : c.phones)
            phones.add(phone, std::string(ab::label::Mobile));
        // Set even when the list is empty, so the cases without a phone also cover a value that is
        // present but has no entries.
        contact->setMulti(phones, ab::person::Phone);
        EXPECT_EQ(contact->contactName(), c.contactName);
        EXPECT_EQ(contact->displayName(), c.displayName);
        // Follows the contact name and not the display name: a contact with only a number counts
        // as having no name although a title is shown.
        EXPECT_EQ(contact->noName(), std::string(c.contactName).empty()) << c.displayName;
    }
}

TEST(ABContactNames, PropertyTables)
{
    EXPECT_EQ(ABContact::propertyTypeString(ab::MultiDictionaryPropertyType), "Multi Dictionary");
    EXPECT_EQ(ABContact::propertyTypeString(3), "Float");
    // An unknown type still gives a text, whereas an unknown property, as with 16 below, gives no
    // value.
    EXPECT_EQ(ABContact::propertyTypeString(6), "Invalid Property");
    EXPECT_EQ(ABContact::propertyString(ab::person::FirstNamePhonetic), "Phonetic First Name");
    EXPECT_EQ(ABContact::propertyString(ab::person::RelatedNames), "Related Name");
    EXPECT_EQ(ABContact::propertyString(16), std::nullopt);
    EXPECT_FALSE(ABContact::propertyIsMultivalue(ab::person::Birthday));
    EXPECT_TRUE(ABContact::propertyIsMultivalue(ab::person::Phone));
    EXPECT_EQ(ABContact::propertyType(ab::person::Address), ab::MultiDictionaryPropertyType);
}

class ABContactTest : public ContactsTest { };

TEST_F(ABContactTest, AWriteThroughOneContactIsSeenThroughAnother)
{
    // Two separate objects for one record. The write through a is seen through b without a save,
    // so the name lives in the shared record and not in the object.
    auto a = ABContact::contactWithRecordID(3);
    auto b = ABContact::contactWithRecordID(3);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->setFirstname("小敏"));
    EXPECT_EQ(b->contactName(), "赵 小敏");
    EXPECT_FALSE(ABContact::contactWithRecordID(999));
}

TEST_F(ABContactTest, MultiValuesAsListsAndDictionaries)
{
    auto wei = ABContact::contactWithRecordID(2);
    // Numbers are joined with spaces and one of them contains spaces itself, so this text cannot
    // be split back into numbers.
    EXPECT_EQ(wei->phonenumbers(), "13912345678 021-5432-8765 +86 139 0000 1111");
    EXPECT_EQ(wei->phoneLabels(), (fnd::Array {"_$!<Mobile>!$_", "_$!<Work>!$_", "_$!<Other>!$_"}));
    // A value without a label keeps its place, and its dictionary has no label.
    auto contact = ABContact::contact();
    contact->setPhoneDictionaries({ABContact::dictionaryWithValue(fnd::Value("1"), "a"),
        ABContact::dictionaryWithValue(fnd::Value("2"), std::nullopt),
        ABContact::dictionaryWithValue(fnd::Value("3"), "c")});
    const fnd::Array dictionaries = contact->phoneDictionaries();
    // If the unlabelled value were dropped, "c" would move up from index 2 to 1 and pair with the
    // wrong number.
    ASSERT_EQ(dictionaries.size(), 3u);
    EXPECT_FALSE(dictionaries[1].has("label"));
    EXPECT_EQ(dictionaries[2]["label"].stringValue(), "c");
    EXPECT_TRUE(ABContact::contact()->phoneDictionaries().empty());

    contact->setAddressDictionaries({ABContact::dictionaryWithValue(
        ABContact::addressWithStreet("长安街", "北京", {}, "100000", {}, "cn"),
        std::string(ab::label::Home))});
    EXPECT_EQ(contact->addressArray()[0]["ZIP"].stringValue(), "100000");
    // A part that was not given leaves no key at all, rather than an empty text.
    EXPECT_FALSE(contact->addressArray()[0].has("State"));
}

TEST_F(ABContactTest, PicturesGoIntoTheAddressBook)
{
    auto wei = ABContact::contactWithRecordID(2);
    EXPECT_FALSE(wei->image());
    // Removing a picture that is not there must not mark the book as changed.
    wei->setImage(nullptr);
    EXPECT_FALSE(ContactData::addressBook()->hasUnsavedChanges());

    auto zhang = ABContact::contactWithRecordID(1);
    const auto thumbnail = zhang->image();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 48);

    wei->setImage(ui::Image::fromPixels(2, 3, std::vector<std::uint32_t>(6, 0xff336699u)));
    // The query below looks at the stored tables, so the picture has to be saved first.
    ASSERT_TRUE(ContactData::addressBook()->save());
    // These four bytes open every PNG file, which shows the format in which the picture is stored.
    EXPECT_EQ(tool("SELECT hex(substr(data, 1, 4)) FROM ABFullSizeImage WHERE record_id = 2"), "89504E47\n");
    // Read through a new contact object, and the height of 3 differs from the width of 2, so
    // swapped sides would be noticed.
    const auto back = ABContact::contactWithRecordID(2)->image();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelHeight(), 3);

    // For a contact that has a picture, null deletes it, and after the save its row is gone from
    // the table too.
    zhang->setImage(nullptr);
    ASSERT_TRUE(ContactData::addressBook()->save());
    EXPECT_FALSE(zhang->image());
    EXPECT_EQ(tool("SELECT count(*) FROM ABFullSizeImage WHERE record_id = 1"), "0\n");
}

} // namespace
