/*
 * Exercises the address book handle against a device database of 60 people, with the sqlite3 tool
 * as a second reader and writer. Tests edit shared Person records in memory, then save() writes
 * them or revert() drops them and reads again, and raw SQL shows what the tables hold. Later tests
 * cover change callbacks, which need the main run loop to be spun, and reading records on a second
 * thread. Expected IDs such as 61 follow from the 60 records present at the start.
 */
#include "addressbook/AddressBook.h"
#include "addressbook/AddressBookTesting.h"
#include "addressbook/ChangeMonitor.h"
#include "foundation/RunLoop.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using ab::AddressBook;
using ab::MultiValue;
using ab::Person;
namespace person = ab::person;

class AddressBookTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        support::DeviceTest::SetUp();
        // Opened after the base set-up and released before the base tear-down, so the handle lives
        // only while the device root is in place.
        book = AddressBook::create();
        ASSERT_TRUE(book->isAvailable());
    }
    void TearDown() override
    {
        book.reset();
        support::DeviceTest::TearDown();
    }
    std::string file() const { return abtest::addressBookFile(); }
    // Goes to the live file past the handle: it reads only what was committed, and the handle does
    // not take in what it writes until a revert. Error text is part of the result, so a failed
    // statement shows up as a mismatch.
    std::string tool(const std::string& sql) const { return abtest::sqlite(file(), sql); }

    static std::string text(const std::shared_ptr<Person>& p, ab::Property property)
    {
        return p->value(property).stringValue();
    }

    std::shared_ptr<AddressBook> book;
};

TEST_F(AddressBookTest, ReadsThePeopleOfTheDatabaseInRecordOrder)
{
    const auto people = book->copyArrayOfAllPeople();
    ASSERT_EQ(people.size(), 60u);
    // Later tests lean on this order: index i holds record i + 1, so people[46] is record 47.
    for (std::size_t i = 0; i < people.size(); ++i)
        EXPECT_EQ(people[i]->recordID(), static_cast<ab::RecordID>(i + 1));

    const auto zhang = people[0];
    EXPECT_EQ(text(zhang, person::LastName), "张");
    EXPECT_EQ(text(zhang, person::FirstName), "三");
    const auto phones = zhang->multiValue(person::Phone);
    ASSERT_TRUE(phones);
    EXPECT_EQ(phones->values(), (fnd::Array {"138-1234-5678", "010-6552-1234"}));
    EXPECT_EQ(phones->labelAt(0), std::string(ab::label::Mobile));
    EXPECT_EQ(phones->labelAt(1), std::string(ab::label::Home));
    // Identifiers count from 0 within one property, so the second phone has 1.
    EXPECT_EQ(phones->identifierAt(1), 1);

    // Pictures: the thumbnail is the small one, and each falls back on the other.
    ASSERT_TRUE(zhang->hasImageData());
    const auto thumbnail = zhang->imageData(ab::ImageFormat::Thumbnail);
    const auto full = zhang->imageData(ab::ImageFormat::OriginalSize);
    ASSERT_TRUE(thumbnail && full);
    EXPECT_LT(thumbnail->size(), full->size());
    // Byte 0 of a PNG file is 0x89 and the letters follow in bytes 1 to 3, hence the offset.
    EXPECT_EQ(std::string(thumbnail->begin() + 1, thumbnail->begin() + 4), "PNG");
    EXPECT_FALSE(people[1]->hasImageData());
    EXPECT_FALSE(people[1]->imageData());

    // A dictionary value, and a person with nothing at all.
    const auto address = people[46]->multiValue(person::Address);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->valueAt(0)["City"].stringValue(), "Dublin");
    // Record 56 exists but holds no values: a missing single value reads as null, while a missing
    // multi-value tests false and has to be checked before it is used.
    EXPECT_TRUE(people[55]->value(person::FirstName).isNull());
    EXPECT_FALSE(people[55]->multiValue(person::Phone));
}

TEST_F(AddressBookTest, ToneRowsAreNoPropertyOfTheAddressBook)
{
    // 李娜 (8) has a call ringtone and a text tone row beside her phone.
    const auto li = book->personWithRecordID(8);
    ASSERT_TRUE(li);
    // 16 is the property number that tone rows carry in ABMultiValue. The interface treats it as
    // unknown: its type is invalid, reading gives nothing and setting is refused, even with an
    // empty MultiValue.
    EXPECT_EQ(ab::propertyType(16), ab::InvalidPropertyType);
    EXPECT_FALSE(li->multiValue(16));
    EXPECT_FALSE(li->setMultiValue(16, MultiValue()));
    // Tone values contain a colon, as in "system:Old Phone", so a colon here would mean that a
    // tone row leaked into a public property. A web address with a scheme would trip this too, so
    // record 8 must not have one.
    for (const auto& property : {person::Phone, person::Email, person::URL, person::RelatedNames}) {
        const auto values = li->multiValue(property);
        for (const auto& value : values ? values->values() : fnd::Array {})
            EXPECT_EQ(value.stringValue().find(":"), std::string::npos);
    }
    EXPECT_EQ(li->multiValue(person::Phone)->count(), 1u);
}

TEST_F(AddressBookTest, CompositeNames)
{
    // Record 1 has last name 张 and first name 三, joined family name first without a space, while
    // the Latin names are joined with one. With nothing to show the result is an empty string.
    const std::pair<ab::RecordID, const char*> cases[] = {
        {1, "张三"},
        {40, "欧阳宇"},
        {41, "Alice Brown"},
        {43, "david lee"},
        {44, "Emma"},
        {45, "Zhang"},
        {48, "中国移动"},
        {54, "林思远"},
        {55, ""},
        {56, ""},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(book->personWithRecordID(id)->compositeName(), expected) << "record " << id;
}

TEST_F(AddressBookTest, OneRecordForEveryHolderSoChangesAreSeenAtOnce)
{
    const auto a = book->personWithRecordID(3);
    const auto b = book->copyArrayOfAllPeople()[2];
    // Compares pointers: lookup by ID and the array hand out the same Person, so the edit through
    // a shows through b without a save.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->setValue(person::FirstName, "小敏"));
    EXPECT_EQ(text(b, person::FirstName), "小敏");
    EXPECT_TRUE(book->hasUnsavedChanges());
    // Wrong kinds are refused.
    EXPECT_FALSE(a->setValue(person::FirstName, 3));
    // Phone is a multi-value property, so the single-value setter refuses it. The next line uses
    // the right setter, but with dictionaries where strings are held.
    EXPECT_FALSE(a->setValue(person::Phone, "1"));
    EXPECT_FALSE(a->setMultiValue(person::Phone, MultiValue(ab::MultiDictionaryPropertyType)));
    EXPECT_FALSE(book->personWithRecordID(999));
    EXPECT_FALSE(book->personWithRecordID(-1));
}

TEST_F(AddressBookTest, SaveWritesNewPeopleThatTheToolReadsBack)
{
    auto p = Person::create();
    EXPECT_TRUE(p->createdHere());
    EXPECT_EQ(p->recordID(), ab::InvalidRecordID);
    p->setValue(person::FirstName, "朋友");
    p->setValue(person::LastName, "新");
    MultiValue phones(ab::MultiStringPropertyType);
    phones.add("13800138000", std::string(ab::label::Mobile));
    // A custom label is stored as written, whereas the built-in ones appear in the table in the
    // _$!<Mobile>!$_ form.
    phones.add("8888", "车载电话");
    p->setMultiValue(person::Phone, phones);
    MultiValue addresses(ab::MultiDictionaryPropertyType);
    addresses.add(
        fnd::Value::dictionary({{"City", "北京"}, {"Street", "长安街 1 号"}}), std::string(ab::label::Home));
    p->setMultiValue(person::Address, addresses);
    // Only the first four bytes of a PNG signature, not a picture that could be decoded; the
    // length query below expects exactly these 4 bytes back.
    p->setImageData(fnd::Data {0x89, 'P', 'N', 'G'});
    ASSERT_TRUE(book->addRecord(p));
    // The same object cannot be added twice, and it is already listed last before any save.
    EXPECT_FALSE(book->addRecord(p));
    EXPECT_EQ(book->copyArrayOfAllPeople().back(), p);

    ab::Error error;
    ASSERT_TRUE(book->save(&error)) << error.description;
    // The new row follows the 60 existing ones, so it becomes 61, and save() puts that ID into the
    // object the test already holds.
    EXPECT_EQ(p->recordID(), 61);
    EXPECT_EQ(book->personWithRecordID(61), p);
    EXPECT_FALSE(book->hasUnsavedChanges());

    EXPECT_EQ(
        tool("SELECT ROWID, First, Last, CreationDate > 0 FROM ABPerson WHERE ROWID = 61"), "61|朋友|新|1\n");
    // Property 3 is the phones and 5 the address. Identifiers restart for each property: 0 and 1
    // for the phones, 0 again for the address. The address row has no value of its own, as its
    // content sits in ABMultiValueEntry with one row per key, which the next query reads.
    EXPECT_EQ(tool("SELECT m.property, m.identifier, l.value, m.value FROM ABMultiValue m"
                   " LEFT JOIN ABMultiValueLabel l ON l.ROWID = m.label WHERE record_id = 61 ORDER BY UID"),
        "3|0|_$!<Mobile>!$_|13800138000\n3|1|车载电话|8888\n5|0|_$!<Home>!$_|\n");
    EXPECT_EQ(
        tool("SELECT k.value, e.value FROM ABMultiValueEntry e JOIN ABMultiValueEntryKey k ON k.ROWID = e.key"
             " JOIN ABMultiValue m ON m.UID = e.parent_id WHERE m.record_id = 61 ORDER BY k.value"),
        "City|北京\nStreet|长安街 1 号\n");
    EXPECT_EQ(tool("SELECT length(data) FROM ABFullSizeImage WHERE record_id = 61"), "4\n");

    // Another handle reads the same person.
    const auto again = AddressBook::create()->personWithRecordID(61);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->createdHere());
    EXPECT_EQ(again->multiValue(person::Phone), phones);
    EXPECT_EQ(again->multiValue(person::Address)->valueAt(0)["Street"].stringValue(), "长安街 1 号");
}

TEST_F(AddressBookTest, ChangedValuesAreRewrittenAndToneRowsStay)
{
    // Tones share the table with the phones and differ by property 16 and negative identifiers. A
    // rewrite that deleted by record alone would take them too, so the rows are read before the
    // save and compared after it.
    const std::string tones
        = "SELECT identifier, label, value FROM ABMultiValue WHERE record_id = 8 AND property = 16"
          " ORDER BY identifier";
    const std::string before = tool(tones);
    ASSERT_EQ(before, "-2|1|texttone:Glass\n-1|1|system:Old Phone\n");

    auto li = book->personWithRecordID(8);
    // This is a separate MultiValue: the record changes only when setMultiValue() puts it back.
    auto phones = *li->multiValue(person::Phone);
    phones.removeAt(0);
    const auto identifier = phones.add("13511119999", std::string(ab::label::Work));
    EXPECT_EQ(identifier, 1); // identifiers are not reused
    ASSERT_TRUE(li->setMultiValue(person::Phone, phones));
    li->setValue(person::Nickname, "娜娜");
    ASSERT_TRUE(book->save());

    EXPECT_EQ(tool(tones), before);
    EXPECT_EQ(tool("SELECT identifier, value FROM ABMultiValue WHERE record_id = 8 AND property = 3"),
        "1|13511119999\n");
    // Only Nickname was set; First is read as well to show that the save left it as it was.
    EXPECT_EQ(tool("SELECT Nickname, First FROM ABPerson WHERE ROWID = 8"), "娜娜|娜\n");
}

TEST_F(AddressBookTest, RemovingAPersonRemovesEverythingOfIt)
{
    // Record 8 brings tone rows and record 1 brings pictures, so between them the SQL below covers
    // the multi-value table and both image tables.
    auto li = book->personWithRecordID(8);
    auto zhang = book->personWithRecordID(1);
    ASSERT_TRUE(book->removeRecord(li));
    ASSERT_TRUE(book->removeRecord(zhang));
    EXPECT_FALSE(book->removeRecord(zhang));
    EXPECT_FALSE(book->personWithRecordID(8));
    // 60 less 2 is 58, first in the handle before the save and then in the table after it.
    EXPECT_EQ(book->personCount(), 58u);
    ASSERT_TRUE(book->save());
    EXPECT_EQ(
        tool("SELECT (SELECT count(*) FROM ABPerson WHERE ROWID IN (1, 8)),"
             " (SELECT count(*) FROM ABMultiValue WHERE record_id IN (1, 8)),"
             " (SELECT count(*) FROM ABFullSizeImage WHERE record_id = 1),"
             " (SELECT count(*) FROM ABThumbnailImage WHERE record_id = 1), (SELECT count(*) FROM ABPerson)"),
        "0|0|0|0|58\n");
}

TEST_F(AddressBookTest, ASaveThatMeetsABusyDatabaseFailsAndCanBeTriedAgain)
{
    // One edit and one addition are left pending, so the retry has to write both kinds.
    auto zhang = book->personWithRecordID(1);
    zhang->setValue(person::FirstName, "四");
    auto added = Person::create();
    added->setValue(person::FirstName, "新");
    book->addRecord(added);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // The exclusive transaction on a second connection shuts out readers as well as writers, so
    // the save fails and the late handle below cannot read either.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ab::Error error;
    EXPECT_FALSE(book->save(&error));
    EXPECT_EQ(error.code, ab::Error::Code::Busy);
    EXPECT_TRUE(book->hasUnsavedChanges());
    // A failed save must leave the new person without an ID; 61 is given only by the save that
    // succeeds.
    EXPECT_EQ(added->recordID(), ab::InvalidRecordID);
    // A handle that has read nobody yet cannot read them now, and says so.
    auto late = AddressBook::create();
    // An empty array alone looks the same as an empty address book; hasReadAllPeople() tells the
    // two apart. The failure is not remembered, as the same handle reads 61 people once the lock
    // is gone.
    EXPECT_TRUE(late->copyArrayOfAllPeople().empty());
    EXPECT_FALSE(late->hasReadAllPeople());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(book->save(&error)) << error.description;
    EXPECT_EQ(added->recordID(), 61);
    EXPECT_EQ(late->copyArrayOfAllPeople().size(), 61u);
    EXPECT_TRUE(late->hasReadAllPeople());
    EXPECT_EQ(tool("SELECT First FROM ABPerson WHERE ROWID IN (1, 61) ORDER BY ROWID"), "四\n新\n");
}

TEST_F(AddressBookTest, AMissingDatabaseIsNeverMade)
{
    const std::string missing = root().path() + "/missing/AddressBook.sqlitedb";
    auto empty = AddressBook::createWithFile(missing);
    EXPECT_FALSE(empty->isAvailable());
    EXPECT_TRUE(empty->copyArrayOfAllPeople().empty());
    EXPECT_FALSE(empty->hasReadAllPeople());
    EXPECT_FALSE(empty->personWithRecordID(1));
    auto p = Person::create();
    p->setValue(person::FirstName, "无");
    // Adding works in memory even without a database; save() is the step that reports Unavailable,
    // and it must not create the file.
    ASSERT_TRUE(empty->addRecord(p));
    ab::Error error;
    EXPECT_FALSE(empty->save(&error));
    EXPECT_EQ(error.code, ab::Error::Code::Unavailable);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(AddressBookTest, RevertDropsChangesAndReadsTheDatabaseAgain)
{
    // These pointers are kept across both reverts, because revert() refreshes the Person objects
    // in place and holders see the new values.
    const auto people = book->copyArrayOfAllPeople();
    auto zhang = people[0];
    auto wei = people[1];
    auto min = people[2];
    zhang->setValue(person::FirstName, "未存");
    // One change, one deletion and one insertion made behind the handle: 60 - 1 + 1 is 60 again,
    // so the count cannot show the difference and the contents are checked instead.
    tool("UPDATE ABPerson SET First = '大伟' WHERE ROWID = 2; DELETE FROM ABPerson WHERE ROWID = 3;"
         " INSERT INTO ABPerson (First, Last) VALUES ('外', '来');");
    // Until the revert the handle shows what it read.
    EXPECT_EQ(text(wei, person::FirstName), "伟");
    EXPECT_EQ(book->personCount(), 60u);

    book->revert();
    EXPECT_FALSE(book->hasUnsavedChanges());
    EXPECT_EQ(text(zhang, person::FirstName), "三");
    EXPECT_EQ(text(wei, person::FirstName), "大伟");
    // Record 3 is gone from the database, so the Person still held reads as null and does not keep
    // its old name.
    EXPECT_TRUE(min->value(person::FirstName).isNull());
    const auto after = book->copyArrayOfAllPeople();
    ASSERT_EQ(after.size(), 60u);
    EXPECT_EQ(after[0], zhang);
    // With record 3 deleted, index 2 holds record 4, and ID equals index plus one only before that
    // point.
    EXPECT_EQ(after[2]->recordID(), 4);
    EXPECT_EQ(text(after.back(), person::LastName), "来");

    // A database replaced under the handle (written elsewhere, renamed over it) is opened anew.
    const std::string copy = file() + ".new";
    std::filesystem::copy_file(file(), copy);
    abtest::sqlite(copy, "UPDATE ABPerson SET First = '换' WHERE ROWID = 1");
    // The rename puts a different file at the same path; a connection left open would go on
    // reading the old one.
    std::filesystem::rename(copy, file());
    book->revert();
    EXPECT_EQ(text(zhang, person::FirstName), "换");
}

TEST_F(AddressBookTest, MultiValueIdentifiersStayWithTheirValues)
{
    MultiValue values(ab::MultiStringPropertyType);
    EXPECT_EQ(values.add("a"), 0);
    EXPECT_EQ(values.add("b", "x"), 1);
    // A value of the wrong kind gets the invalid identifier and uses up no number, so "c" receives
    // 2 after 0 and 1.
    EXPECT_EQ(values.add(7), ab::InvalidMultiValueIdentifier);
    EXPECT_EQ(values.add("c"), 2);
    values.removeAt(0);
    // With "a" removed, "b" and "c" move to indexes 0 and 1, yet "c" keeps identifier 2.
    EXPECT_EQ(values.indexForIdentifier(2), 1u);
    EXPECT_FALSE(values.indexForIdentifier(0));
    EXPECT_EQ(values.valueAt(5), fnd::Value());
    MultiValue dates(ab::MultiDateTimePropertyType);
    EXPECT_NE(dates.add(fnd::Date {1.0e9}), ab::InvalidMultiValueIdentifier);
    EXPECT_EQ(dates.add("2012-01-01"), ab::InvalidMultiValueIdentifier);
    MultiValue addresses(ab::MultiDictionaryPropertyType);
    // Entries inside a dictionary are checked too: the number 100000 gets the whole dictionary
    // refused.
    EXPECT_EQ(addresses.add(fnd::Value::dictionary({{"ZIP", 100000}})), ab::InvalidMultiValueIdentifier);
}

// --- Changes made elsewhere ------------------------------------------------------------------------------

TEST_F(AddressBookTest, AWriteByAnotherProcessReachesTheCallback)
{
    int calls = 0;
    AddressBook* told = nullptr;
    // The returned registration has to be kept, since resetting it ends the watch.
    auto registration = book->registerExternalChangeCallback([&](AddressBook& changed) {
        ++calls;
        told = &changed;
    });
    tool("INSERT INTO ABPerson (First, Last) VALUES ('外', '来')");
    // Spins the main run loop instead of sleeping, so that the callback gets its turn.
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return calls > 0; }));
    EXPECT_EQ(told, book.get());
    // The handle sees the new person once reverted, as the application's callback does.
    book->revert();
    EXPECT_EQ(book->personCount(), 61u);

    // A rewritten file is a change too.
    const int before = calls;
    const std::string copy = file() + ".new";
    std::filesystem::copy_file(file(), copy);
    abtest::sqlite(copy, "DELETE FROM ABPerson WHERE ROWID = 61");
    std::filesystem::rename(copy, file());
    // Measured against the count taken above and not against 1, since the first write may have led
    // to more than one call.
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return calls > before; }));

    // No callback after the registration ends.
    registration.reset();
    // Asks the monitor directly, as the absence of a call could only be shown by waiting.
    EXPECT_FALSE(ab::detail::ChangeMonitor::shared().watches(book.get()));
}

TEST_F(AddressBookTest, AHandleHearsOthersSavesButNotItsOwn)
{
    auto other = AddressBook::create();
    int mine = 0;
    int others = 0;
    auto a = book->registerExternalChangeCallback([&](AddressBook&) { ++mine; });
    auto b = other->registerExternalChangeCallback([&](AddressBook&) { ++others; });
    other->personWithRecordID(2)->setValue(person::Note, "老同学");
    ASSERT_TRUE(other->save());
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return mine > 0; }));
    // The saving handle is spared its own write: book has been told by now and other has not.
    EXPECT_EQ(others, 0);

    AddressBook::signalExternalChange();
    // A signal belongs to no handle, so both hear it: mine goes from 1 to 2 and others from 0 to
    // 1.
    ASSERT_TRUE(fnd::RunLoop::main().spinUntil([&] { return mine == 2 && others == 1; }));
}

TEST_F(AddressBookTest, ToneRowsAndUnchangedRewritesAreNoChangeOfTheAddressBook)
{
    using ab::detail::ChangeMonitor;
    const auto start = ChangeMonitor::digestOfFile(file());
    // Without this check, a digest that could not be taken would let the equality below pass for
    // nothing.
    ASSERT_TRUE(start);
    tool("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
         " VALUES (2, 16, -1, 1, 'itunes:0A1B2C3D-0000-4000-8000-000000000001')");
    tool("UPDATE ABPerson SET First = First WHERE ROWID = 2");
    EXPECT_EQ(ChangeMonitor::digestOfFile(file()), start);
    // Only the label differs and the number stays, which already counts as a change.
    tool("UPDATE ABMultiValue SET label = 3 WHERE record_id = 2 AND property = 3 AND identifier = 0");
    EXPECT_NE(ChangeMonitor::digestOfFile(file()), start);
    EXPECT_EQ(ChangeMonitor::digestOfFile(root().path() + "/none.sqlitedb"), 0u);
}

TEST_F(AddressBookTest, RecordsMayBeReadOnAnotherThreadWhileTheMainThreadChangesThem)
{
    // The array itself is not altered while both threads walk it, so what they contend for is the
    // state inside each Person.
    const auto people = book->copyArrayOfAllPeople();
    std::atomic<bool> stop {false};
    std::atomic<std::size_t> named {0};
    std::thread reader([&] {
        while (!stop)
            for (const auto& p : people) {
                named += p->compositeName().empty() ? 0 : 1;
                (void)p->hasImageData();
            }
    });
    // Each round sets a nickname on every person and then reverts, so the reader meets both
    // setters and the refresh in place.
    for (int round = 0; round < 20; ++round) {
        for (const auto& p : people)
            p->setValue(person::Nickname, "第" + std::to_string(round));
        book->revert();
    }
    // The reader captures these locals by reference, so it has to be stopped and joined before
    // they go away.
    stop = true;
    reader.join();
    EXPECT_GT(named.load(), 0u);
}

} // namespace
