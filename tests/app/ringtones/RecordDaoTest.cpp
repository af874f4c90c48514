/*
 * Runs the ringtone DAO against the device's address book database and reads the rows back through
 * abtest::sqlite, so a write is not judged by the DAO's own reading alone. The cases go from
 * writing, updating and deleting tone rows to phone and name lookups, the call log's caller ids,
 * and databases that are locked or absent. They rely on contacts the device fixture supplies under
 * fixed record ids, such as 1, 8 and 44.
 */
#include "ringtones/RecordDao.h"
#include "addressbook/AddressBookTesting.h"
#include "ringtones/CallHistoryDao.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

namespace {

constexpr const char* guid = "5B1F3C2A-9D4E-4F60-8A7B-0C1D2E3F4A5B";

class RecordDaoTest : public support::DeviceTest {
protected:
    static std::string tool(const std::string& sql) { return abtest::sqlite(abtest::addressBookFile(), sql); }
    // Tone rows have property 16, with identifier -1 for the call ringtone and -2 for the text
    // tone. The parentheses keep an OR in `where` from escaping the property test, and the
    // ordering puts -2 before -1.
    static std::string toneRows(const std::string& where = "1")
    {
        return tool(
            "SELECT record_id, property, identifier, label, value FROM ABMultiValue WHERE property = 16 AND ("
            + where + ") ORDER BY record_id, identifier");
    }
};

TEST_F(RecordDaoTest, ToneRowsAreWrittenUpdatedAndDeletedAlone)
{
    RecordDao dao;
    const std::string value = std::string("itunes:") + guid;
    ASSERT_FALSE(dao.isExists(1, -1));
    ASSERT_TRUE(dao.insertData(1, value, -1));
    // The same value goes to another contact under the other identifier, so the checks below show
    // that a row is found by contact and identifier together.
    ASSERT_TRUE(dao.insertData(2, value, -2));
    EXPECT_EQ(toneRows("record_id IN (1, 2)"), "1|16|-1|1|" + value + "\n2|16|-2|1|" + value + "\n");
    EXPECT_TRUE(dao.isExists(1, -1));
    EXPECT_FALSE(dao.isExists(1, -2));
    EXPECT_EQ(dao.getRingName(1, -1), value);
    EXPECT_EQ(dao.getRingName(3, -1), std::nullopt);

    ASSERT_TRUE(dao.updateData(1, "itunes:OTHER", -1));
    EXPECT_EQ(toneRows("record_id = 1"), "1|16|-1|1|itunes:OTHER\n");

    // 李娜 (8) has both tones and a phone: removing her call ringtone leaves the rest.
    const std::string before
        = tool("SELECT UID, property, value FROM ABMultiValue WHERE record_id = 8 AND NOT"
               " (property = 16 AND identifier = -1) ORDER BY UID");
    // The snapshot leaves out just the row about to go. It includes UIDs, so a neighbour that was
    // deleted and written again would show up too.
    ASSERT_TRUE(dao.deleteData(8, -1));
    EXPECT_EQ(tool("SELECT UID, property, value FROM ABMultiValue WHERE record_id = 8 ORDER BY UID"), before);
    EXPECT_EQ(toneRows("record_id = 8"), "8|16|-2|1|texttone:Glass\n");
}

TEST_F(RecordDaoTest, AnUninstalledToneTakesOnlyItsOwnRows)
{
    RecordDao dao;
    const std::string value = std::string("itunes:") + guid;
    dao.insertData(1, value, -1);
    dao.insertData(2, value, -2);
    dao.insertData(3, value + "0", -1); // another tone whose GUID begins with this one
    // This row ends in the same GUID but has property 23, so it is no tone row and must survive
    // the deletion.
    tool(std::string("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                     " VALUES (4, 23, 0, 10, 'http://example.com/")
        + guid + "')");
    ASSERT_TRUE(dao.deleteDataWithGUID(guid));
    // Contact 1's call ringtone and contact 2's text tone are both gone, while the longer GUID of
    // contact 3 stays because the match is on the whole value.
    EXPECT_EQ(toneRows("value LIKE 'itunes:%'"), "3|16|-1|1|" + value + "0\n");
    EXPECT_EQ(tool(std::string("SELECT count(*) FROM ABMultiValue WHERE property = 23 AND value LIKE '%")
                  + guid + "'"),
        "1\n");
    // A LIKE pattern would have taken every row for "%".
    ASSERT_TRUE(dao.deleteDataWithGUID("%"));
    EXPECT_EQ(toneRows("value LIKE 'itunes:%'"), "3|16|-1|1|" + value + "0\n");
}

TEST_F(RecordDaoTest, PhoneLookup)
{
    RecordDao dao;
    // -1 means nobody was found. The empty string has to be refused explicitly, since any stored
    // number ends in it.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"13812345678", 1}, // 11 digits: also in 3-4-4 groups, as 张三's "138-1234-5678" is stored
        {"138-1234-5678", 1},
        {"13511112222", 8},
        {"5678", 1}, // a number the stored one ends in
        {"1391234567", -1}, // 10 digits: no grouped pattern
        {"%", -1}, // wildcards are plain characters
        {"_", -1},
        {"1381234567_", -1},
        {"\\", -1},
        {"", -1},
    };
    for (const auto& [phone, recordID] : cases)
        EXPECT_EQ(dao.getRecIDWithPhone(phone), recordID) << phone;
    // The doubled backslashes are C++ escapes: a%b_c\d becomes a\%b\_c\\d, with one backslash
    // before each special character, the backslash included.
    EXPECT_EQ(RecordDao::escapeLike("a%b_c\\d"), "a\\%b\\_c\\\\d");
}

TEST_F(RecordDaoTest, People)
{
    RecordDao dao;
    EXPECT_EQ(dao.getPersonNameWithRecID(1), "张三");
    EXPECT_EQ(dao.getPersonNameWithRecID(44), "Emma"); // a given name only
    EXPECT_EQ(dao.getPersonNameWithRecID(45), "Zhang"); // a family name only
    // A contact without names gives an empty string, whereas an id that no contact has gives
    // nullopt.
    EXPECT_EQ(dao.getPersonNameWithRecID(56), "");
    EXPECT_EQ(dao.getPersonNameWithRecID(999), std::nullopt);
    const auto emma = dao.getPersonWithRecID(44);
    ASSERT_TRUE(emma);
    EXPECT_EQ(emma->proID, 44);
    EXPECT_EQ(emma->last, std::nullopt);
    const auto all = dao.resultSet();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 60u);
    // Index 40 counts from zero, so finding record 41 there ties the list to record id order.
    EXPECT_EQ(all->at(40)->proID, 41);
    EXPECT_EQ(all->at(40)->first, "Alice");
}

TEST_F(RecordDaoTest, TheCallLogListsEachKnownCallerOnce)
{
    const auto ids = CallHistoryDao().getCallHistory();
    // The set leaves the order of these ids open; the size check after it catches a duplicate that
    // the set would swallow.
    EXPECT_EQ(
        std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string> {"2", "5", "11", "19", "41"}));
    EXPECT_EQ(ids.size(), 5u);
    // -1 and 0 name no contact and 3 called twice, so just "3" and "8" are left, this time with
    // their order checked.
    abtest::sqlite(
        abtest::callHistoryFile(), "DELETE FROM call; INSERT INTO call (id) VALUES (-1), (0), (3), (3), (8)");
    EXPECT_EQ(CallHistoryDao().getCallHistory(), (std::vector<std::string> {"3", "8"}));
}

TEST_F(RecordDaoTest, ABusyDatabaseFailsTheStatement)
{
    RecordDao dao;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(abtest::addressBookFile().c_str(), &other), SQLITE_OK);
    // The exclusive lock keeps out readers as well as writers, so the lookup for contact 8 gives
    // nullopt even though the row is there.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(dao.insertData(1, "itunes:X", -1));
    EXPECT_EQ(dao.getRingName(8, -1), std::nullopt);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same DAO works again once the lock is gone, so a failed statement does not spoil its
    // connection.
    EXPECT_TRUE(dao.insertData(1, "itunes:X", -1));
    EXPECT_EQ(dao.getRingName(8, -1), "system:Old Phone");
}

TEST_F(RecordDaoTest, MissingDatabasesAreNeverMade)
{
    // The files go before the DAO is made, so it finds nothing to open. Plain sqlite3_open() would
    // create a missing database, which the last two checks rule out.
    for (const std::string& file : {abtest::addressBookFile(), abtest::callHistoryFile()})
        std::filesystem::remove(file);
    RecordDao dao;
    EXPECT_FALSE(dao.db()->isOpen());
    EXPECT_FALSE(dao.insertData(1, "itunes:X", -1));
    EXPECT_FALSE(dao.isExists(8, -1));
    EXPECT_EQ(dao.getRecIDWithPhone("13511112222"), -1);
    EXPECT_FALSE(dao.resultSet());
    EXPECT_TRUE(CallHistoryDao().getCallHistory().empty());
    EXPECT_FALSE(std::filesystem::exists(abtest::addressBookFile()));
    EXPECT_FALSE(std::filesystem::exists(abtest::callHistoryFile()));
}

} // namespace
