/*
 * Reads and writes contacts' tone rows and looks up people, turning each request into one
 * statement on the inherited connection. A tone row is addressed by record id and identifier
 * together, with the property fixed at 16. Inserting and updating are separate steps: nothing here
 * checks for an existing row, so callers ask isExists() first. Phone lookups match stored text by
 * LIKE patterns, whose user-supplied parts pass through escapeLike().
 */
#include "ringtones/RecordDao.h"

#include <unicode/unistr.h>

namespace {

constexpr std::string_view multiValues = "ABMultiValue";
constexpr std::string_view people = "ABPerson";
// The insert binds this constant while the other statements spell out 16 in their text; both must
// change together, or inserted rows would not be found again.
constexpr std::int64_t toneProperty = 16;
constexpr std::int64_t toneLabel = 1;

// "ddd-dddd-dddd" of an 11-character number; none for any other length.
std::optional<std::string> grouped(const std::string& phone)
{
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(phone);
    // Both counts must be 11: a character outside the basic plane takes two UTF-16 units, which
    // would shift the insert positions below.
    if (units.countChar32() != 11 || units.length() != 11)
        return std::nullopt;
    // The later position goes first so that the earlier one does not move it: "12345678901"
    // becomes "1234567-8901", then "123-4567-8901".
    units.insert(7, u'-').insert(3, u'-');
    std::string text;
    units.toUTF8String(text);
    return text;
}

} // namespace

// Makes typed wildcards literal: "5%_" becomes "5\%\_". It works only in statements that declare
// ESCAPE '\', since SQLite's LIKE has no escape character by default.
std::string RecordDao::escapeLike(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// None covers a failed query, a missing row and a row whose value is NULL; isExists() separates
// the last from the others.
std::optional<std::string> RecordDao::getRingName(std::int32_t recordID, std::int32_t identifier)
{
    const auto rows = m_db->executeQuery(
        SQL("SELECT * FROM %@ WHERE record_id = ? AND identifier = ? AND property = 16 ", multiValues),
        {std::int64_t {recordID}, std::int64_t {identifier}});
    if (!rows || rows->empty())
        return std::nullopt;
    return rows->front().stringForColumn("value");
}

// A row with a NULL value counts as existing, so the caller updates it rather than adding a second
// one. The text equals that of getRingName(), so both use the same cached statement.
bool RecordDao::isExists(std::int32_t recordID, std::int32_t identifier)
{
    const auto rows = m_db->executeQuery(
        SQL("SELECT * FROM %@ WHERE record_id = ? AND identifier = ? AND property = 16 ", multiValues),
        {std::int64_t {recordID}, std::int64_t {identifier}});
    return rows && !rows->empty();
}

// Adds a row unconditionally; the bound values follow the column list in the statement.
bool RecordDao::insertData(std::int32_t recordID, const std::string& value, std::int32_t identifier)
{
    return m_db->executeUpdate(
        SQL("INSERT INTO %@ (record_id,property,identifier, label,value) VALUES (?,?,?,?,?)", multiValues),
        {std::int64_t {recordID}, toneProperty, std::int64_t {identifier}, toneLabel, value});
}

// The value is bound first because SET precedes WHERE. True means only that the statement ran:
// with no matching row nothing is written and the answer is still true.
bool RecordDao::updateData(std::int32_t recordID, const std::string& value, std::int32_t identifier)
{
    return m_db->executeUpdate(
        SQL("UPDATE %@ SET value=? WHERE record_id = ? AND identifier = ? AND property = 16", multiValues),
        {value, std::int64_t {recordID}, std::int64_t {identifier}});
}

// Removing a tone that was never set also succeeds; false means that the statement failed.
bool RecordDao::deleteData(std::int32_t recordID, std::int32_t identifier)
{
    return m_db->executeUpdate(
        SQL("DELETE FROM %@ WHERE record_id = ? AND identifier = ? AND property = 16", multiValues),
        {std::int64_t {recordID}, std::int64_t {identifier}});
}

bool RecordDao::deleteDataWithGUID(const std::string& guid)
{
    // Only the tone rows that name exactly this tone: a GUID found inside some other value (a phone, a note,
    // another tone's GUID) is no reason to delete it.
    return m_db->executeUpdate(
        SQL("DELETE FROM %@ WHERE property = 16 AND value = ?", multiValues), {"itunes:" + guid});
}

// Tries three spellings at once. For "12345678901" they are "%12345678901", "12345678901" and
// "%123-4567-8901". The form without dashes has no leading "%", so it must match the whole stored
// value, while the others match its end. Without an ORDER BY, which of several matching people
// comes first is up to SQLite.
std::int32_t RecordDao::getRecIDWithPhone(const std::string& phone)
{
    // "%" followed by nothing would match every phone.
    if (phone.empty())
        return -1;
    std::string plain;
    for (char c : phone)
        if (c != '-')
            plain += c;
    const auto groups = grouped(phone);
    const auto rows = m_db->executeQuery(SQL("SELECT record_id FROM %@ WHERE property = 3  and (value like ? "
                                             "ESCAPE '\\' or value like ? ESCAPE '\\' or value like ? "
                                             "ESCAPE '\\') ",
                                             multiValues),
        {"%" + escapeLike(phone), escapeLike(plain),
            groups ? DB::Bind("%" + escapeLike(*groups)) : DB::Bind(std::monostate {})});
    if (!rows || rows->empty())
        return -1;
    return static_cast<std::int32_t>(rows->front().intForColumn("record_id"));
}

std::optional<std::string> RecordDao::getPersonNameWithRecID(std::int32_t recordID)
{
    const auto person = getPersonWithRecID(recordID);
    if (!person)
        return std::nullopt;
    // A person with neither name gives an empty text; none means that no person was found.
    return person->last.value_or("") + person->first.value_or("");
}

std::shared_ptr<AbPerson> RecordDao::getPersonWithRecID(std::int32_t recordID)
{
    const auto rows = m_db->executeQuery(
        SQL("SELECT First,Last FROM %@ WHERE ROWID = ? ", people), {std::int64_t {recordID}});
    if (!rows || rows->empty())
        return nullptr;
    auto person = std::make_shared<AbPerson>();
    person->proID = recordID;
    person->first = rows->front().stringForColumn("First");
    person->last = rows->front().stringForColumn("Last");
    return person;
}

std::optional<std::vector<std::shared_ptr<AbPerson>>> RecordDao::resultSet()
{
    // "*" returns ROWID only where the table declares it as a column; otherwise intForColumn would
    // give 0 for proID.
    const auto rows = m_db->executeQuery(SQL("SELECT * FROM %@", people));
    // None marks a failed query, while a table without people gives an empty list.
    if (!rows)
        return std::nullopt;
    std::vector<std::shared_ptr<AbPerson>> result;
    result.reserve(rows->size());
    for (const auto& row : *rows) {
        auto person = std::make_shared<AbPerson>();
        person->proID = static_cast<std::int32_t>(row.intForColumn("ROWID"));
        person->first = row.stringForColumn("First");
        person->last = row.stringForColumn("Last");
        result.push_back(std::move(person));
    }
    return result;
}
