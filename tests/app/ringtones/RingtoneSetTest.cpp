/*
 * Exercises giving a ring to contacts: the store installs the ring's file, writes a tone row per
 * contact into the address book, adds the contacts to the local friends list and leaves the
 * outcome in Global's state. That state reads 1 or 2 when a call ringtone was set or failed, and 3
 * or 4 likewise for a message tone. Rows are checked through SQL, apart from the store, and then
 * read back through it to see which tone a contact ends up with.
 */
#include "RingtoneTesting.h"

#include "addressbook/AddressBookTesting.h"
#include "common/Notices.h"
#include "contacts/ContactData.h"
#include "model/Global.h"
#include "model/LocalRecordManager.h"
#include "model/TrackInfo.h"
#include "ringtones/RingtoneRecord.h"
#include "ringtones/RingtoneSet.h"
#include "ringtones/RingtonesManager.h"
#include "ui/Label.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class RingtoneSetTest : public ringtest::ToneTest {
protected:
    void SetUp() override
    {
        ringtest::ToneTest::SetUp();
        // Contacts are looked up through ContactData's static state, so it gets a new address book
        // once the base fixture has prepared the device, before a test asks for a contact.
        ContactData::setAddressBook(ab::AddressBook::create());
        ContactData::contactsArray(false);
        // 0 is none of the four outcomes, so a 1 to 4 seen later was set by the test itself.
        Global::setRingtoneSetState(0);
        track = std::make_shared<TrackInfo>();
        track->setTrkID(1001);
        track->setTrkName("测试铃声");
        // Plain text will do, as none of these tests needs the file to decode.
        track->setTargetFilePath(source("ring.m4r", "not really audio"));
    }
    static RingtoneSet& store() { return *RingtoneSet::shared(); }
    // A negative id stands for a contact without an address book record; other ids are looked up
    // among the loaded contacts.
    static RingtoneSet::Contacts contacts(std::initializer_list<ab::RecordID> ids)
    {
        RingtoneSet::Contacts list;
        for (auto id : ids)
            list.push_back(id < 0 ? ABContact::contact() : ContactData::getContactWithRecoID(id));
        return list;
    }
    static std::string tool(const std::string& sql) { return abtest::sqlite(abtest::addressBookFile(), sql); }
    // `where` is joined by AND without parentheses, so a condition containing OR has to bring its
    // own. Rows come with identifier -2, the message tone, before -1, the call ringtone.
    static std::string toneRows(const std::string& where)
    {
        return tool(
            "SELECT record_id, property, identifier, label, value FROM ABMultiValue WHERE property = 16 AND "
            + where + " ORDER BY record_id, identifier");
    }
    // The GUID the ringtone list gave the installed ring.
    std::string installedGUID() { return list()["Ringtones"]["velquinF_1001.m4r"]["GUID"].stringValue(); }

    // The record ids of the local record store's friends, in list order.
    static std::vector<ab::RecordID> friends()
    {
        std::vector<ab::RecordID> ids;
        for (const auto& contact : LocalRecordManager::getContactList())
            ids.push_back(contact->recordID());
        return ids;
    }

    std::shared_ptr<TrackInfo> track;
};

TEST_F(RingtoneSetTest, EveryContactWithARecordGetsARowAndBecomesAFriend)
{
    // The contact without a record is passed over and does not make the setting fail, as long as
    // others remain.
    ASSERT_TRUE(store().doSetRingtone(contacts({5, -1, 7}), track, false));
    EXPECT_EQ(Global::getRingtoneSetState(), 1);
    const std::string guid = installedGUID();
    // 36 characters are 32 hex digits and 4 hyphens. Stopping here keeps an empty GUID from
    // slipping into the row comparisons.
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_EQ(
        toneRows("record_id IN (5, 7)"), "5|16|-1|1|itunes:" + guid + "\n7|16|-1|1|itunes:" + guid + "\n");
    EXPECT_EQ(friends(), (std::vector<ab::RecordID> {5, 7}));
    EXPECT_TRUE(std::filesystem::exists(host(ringtest::ringFolder + "/velquinF_1001.m4r")));
    // The kept GUID served the rows only.
    EXPECT_EQ(RingtonesManager::getDefaultGUID(), std::nullopt);

    const auto call = store().ringRecordWithRecoID(5);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->displayName(), "测试铃声");
    EXPECT_FALSE(call->isSysTone());
    // Contact 5 was given a call ringtone only, so its message tone falls back to Tri-tone.
    const auto text = store().msgRecordWithRecoID(5);
    EXPECT_EQ(text->identifyName(), "Tri-tone");
    EXPECT_TRUE(text->isSysTone());

    ASSERT_TRUE(store().doSetMessagetone(contacts({7}), track, false));
    EXPECT_EQ(Global::getRingtoneSetState(), 3);
    // Setting the same ring again keeps its GUID, so contact 7 now names it in two rows, one for
    // each tone.
    EXPECT_EQ(toneRows("record_id = 7"), "7|16|-2|1|itunes:" + guid + "\n7|16|-1|1|itunes:" + guid + "\n");
}

TEST_F(RingtoneSetTest, AnUpdateRewritesTheRowAndLeavesTheOtherTone)
{
    // 李娜 (8) has "system:Old Phone" and "texttone:Glass".
    ASSERT_TRUE(store().doSetRingtone(contacts({8}), track, true));
    // With `true` as the last argument the existing row is rewritten: "system:Old Phone" is
    // replaced and no second -1 row appears.
    EXPECT_EQ(
        toneRows("record_id = 8"), "8|16|-2|1|texttone:Glass\n8|16|-1|1|itunes:" + installedGUID() + "\n");
    // An update adds nobody to the friends list, unlike a first setting.
    EXPECT_TRUE(friends().empty());
}

TEST_F(RingtoneSetTest, OneContactWhoseRowCannotBeWrittenFailsTheWholeSetting)
{
    // The trigger aborts inserts for contact 7 alone, so one write fails inside an otherwise
    // working database.
    tool("CREATE TRIGGER refuse7 BEFORE INSERT ON ABMultiValue WHEN NEW.record_id = 7"
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Contact 7 comes first on purpose: the row for 5 shows that the store carries on after a
    // failure and still reports the whole setting as failed.
    EXPECT_FALSE(store().doSetRingtone(contacts({7, 5}), track, false));
    EXPECT_EQ(Global::getRingtoneSetState(), 2);
    // The contact whose row was written is a friend; the other is not.
    EXPECT_EQ(friends(), (std::vector<ab::RecordID> {5}));
    EXPECT_EQ(toneRows("record_id IN (5, 7)"), "5|16|-1|1|itunes:" + installedGUID() + "\n");

    EXPECT_FALSE(store().doSetMessagetone(contacts({-1}), track, false)); // nobody to set
    EXPECT_EQ(Global::getRingtoneSetState(), 4);
    EXPECT_FALSE(store().doSetMessagetone({}, track, false));
    // Without a track the setting fails too, and the state moves from the message tone's 4 to the
    // call ringtone's 2.
    EXPECT_FALSE(store().doSetRingtone(contacts({5}), nullptr, false));
    EXPECT_EQ(Global::getRingtoneSetState(), 2);
}

TEST_F(RingtoneSetTest, AMissingRingFileIsShownAndChangesNothing)
{
    track->setTargetFilePath("/var/mobile/Documents/gone.m4r");
    // A call ringtone setting reports 1 or 2, so finding 3 afterwards proves that the call
    // returned without touching the state.
    Global::setRingtoneSetState(3);
    EXPECT_FALSE(store().doSetRingtone(contacts({5}), track, false));
    EXPECT_EQ(Global::getRingtoneSetState(), 3);
    ASSERT_TRUE(Notices::loadingLabel());
    EXPECT_EQ(Notices::loadingLabel()->text(), "文件:/var/mobile/Documents/gone.m4r 不存在");
    EXPECT_EQ(toneRows("record_id = 5"), "");
    EXPECT_TRUE(friends().empty());
}

TEST_F(RingtoneSetTest, TonesReadBackByTheirStoredValue)
{
    // Read from the manager instead of written out, so that the fallback cases follow whatever the
    // device has as its default.
    const auto defaultCall = RingtonesManager::defaultRingtone()->identifyName();
    // identifier, stored value (none: no row) -> identify name, system tone
    const std::tuple<int, std::optional<std::string>, std::string, bool> cases[] = {
        {-1, "system:Bark", "Bark", true},
        {-2, "texttone:Glass", "Glass", true},
        {-1, "<default>", "<default>", true},
        {-2, "<default>", "Tri-tone", true},
        {-1, std::nullopt, defaultCall, true},
        {-2, std::nullopt, "Tri-tone", true},
        {-1, "itunes:0000-NOT-INSTALLED", defaultCall, true},
        {-1, "system:No Such Tone", defaultCall, true},
        {-1, "ringtone.m4r", defaultCall, true},
    };
    // "<default>" stays as it is for a call ringtone but becomes Tri-tone for a message tone. A
    // GUID that is not installed, an unknown system name and a value without a prefix fall back to
    // the default, just as a missing row does.
    for (const auto& [identifier, value, identify, system] : cases) {
        // Removes the previous case's row, so that a case without a value really finds none.
        tool("DELETE FROM ABMultiValue WHERE record_id = 3 AND property = 16");
        if (value)
            tool("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES (3, 16, "
                + std::to_string(identifier) + ", 1, '" + *value + "')");
        const auto record
            = identifier == -1 ? store().ringRecordWithRecoID(3) : store().msgRecordWithRecoID(3);
        ASSERT_TRUE(record) << value.value_or("(no row)");
        EXPECT_EQ(record->identifyName(), identify) << value.value_or("(no row)");
        EXPECT_EQ(record->isSysTone(), system) << value.value_or("(no row)");
    }
}

TEST_F(RingtoneSetTest, ClearingTakesOnlyThatToneRow)
{
    // Leaves out just the call ringtone's row. With UIDs included, rows that were deleted and
    // written again would not pass as untouched.
    const std::string others = "SELECT UID, property, identifier, value FROM ABMultiValue WHERE record_id = 8"
                               " AND NOT (property = 16 AND identifier = -1) ORDER BY UID";
    const std::string before = tool(others);
    ASSERT_TRUE(store().doRemoveTeltoneWithRecoID(8));
    EXPECT_EQ(
        tool("SELECT UID, property, identifier, value FROM ABMultiValue WHERE record_id = 8 ORDER BY UID"),
        before);
    // With its row gone, the contact rings with the device's default again.
    EXPECT_EQ(
        store().ringRecordWithRecoID(8)->identifyName(), RingtonesManager::defaultRingtone()->identifyName());
    ASSERT_TRUE(store().doRemoveMsgtoneWithRecoID(8));
    EXPECT_EQ(toneRows("record_id = 8"), "");
    // Both tone rows are gone, so the one row left is the contact's phone number.
    EXPECT_EQ(tool("SELECT count(*) FROM ABMultiValue WHERE record_id = 8"), "1\n");
}

TEST_F(RingtoneSetTest, UninstallingATonesDropsTheRowsThatNameIt)
{
    ASSERT_TRUE(store().doSetRingtone(contacts({5, 7}), track, false));
    ASSERT_TRUE(store().doSetMessagetone(contacts({5}), track, false));
    // The ring is removed by track id, yet the rows name it by GUID. Both rows of contact 5 and
    // the one of 7 must go, while contact 8's built-in tones stay.
    RingtonesManager::removeRingtoneOnTrkID(1001, std::nullopt, 1);
    EXPECT_EQ(toneRows("value LIKE 'itunes:%'"), "");
    EXPECT_EQ(toneRows("record_id = 8"), "8|16|-2|1|texttone:Glass\n8|16|-1|1|system:Old Phone\n");
    // An empty GUID names no ring, so the call reports failure.
    EXPECT_FALSE(store().removeItemWithGUID(""));
}

TEST_F(RingtoneSetTest, PeopleAndTheCallLog)
{
    const auto people = store().getAllContacts();
    ASSERT_TRUE(people);
    EXPECT_EQ(people->size(), 60u);
    EXPECT_TRUE(store().isExistsPerson("13812345678"));
    // A wildcard is taken as a plain character, so it matches nobody.
    EXPECT_FALSE(store().isExistsPerson("%"));

    // The contact picker's frequent contacts: the contacts, in their order, that the call log names.
    const auto ids = store().getCallHistory();
    std::vector<std::string> frequent;
    // Contacts form the outer loop, so the result follows their order and not the call log's. Log
    // ids are text and record ids are numbers, hence the conversion.
    for (const auto& contact : ContactData::contactsArray(false))
        for (const auto& id : ids)
            if (std::stoi(id) == contact->recordID())
                frequent.push_back(contact->displayName());
    EXPECT_EQ(frequent, (std::vector<std::string> {"张 伟", "王 芳", "陈 静", "曾 志伟", "Brown Alice"}));
}

} // namespace
