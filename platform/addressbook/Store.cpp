/*
 * Reads people from the address book's SQLite tables into Person objects, keeping property values
 * that were changed but not yet saved. Single-valued columns, multi-values and images load through
 * separate calls, which share one connection and the statements cached on it, so open() has to
 * succeed before they can fetch anything. Position links the person queries to their reader:
 * columnList() writes the columns in property-table order and readPersonRow() walks the same table
 * to read them back.
 */
#include "addressbook/Store.h"

#include "addressbook/AddressBook.h"
#include "addressbook/PropertyTable.h"

#include <sys/stat.h>

#include <algorithm>

namespace ab::detail {

namespace {

// Tone rows (property 16) are the system's, not the address book's: no read here touches them.
constexpr const char* multiValueQuery
    = "SELECT m.UID, m.property, m.identifier, l.value, m.value FROM ABMultiValue m"
      " LEFT JOIN ABMultiValueLabel l ON l.ROWID = m.label"
      " WHERE m.record_id = ? AND m.property != 16 ORDER BY m.UID";
// Fetches the parts of dictionary values, one row per key, and parent_id ties each row to the UID
// that multiValueQuery returns. Both queries take the record id as their only parameter and skip
// the same property, so they cover the same set of values.
constexpr const char* entryQuery
    = "SELECT e.parent_id, k.value, e.value FROM ABMultiValueEntry e"
      " JOIN ABMultiValueEntryKey k ON k.ROWID = e.key"
      " WHERE e.parent_id IN (SELECT UID FROM ABMultiValue WHERE record_id = ? AND property != 16)";

// Device and inode together tell whether a path still names the same file. A failed stat gives {0,
// 0}.
std::pair<std::uint64_t, std::uint64_t> fileIdentity(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {0, 0};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// NULL becomes a null Value whatever the type, and callers rely on that to leave the property out.
// Types without a case of their own are read as text.
fnd::Value readColumn(const Statement& row, int column, PropertyType type)
{
    if (row.isNull(column))
        return {};
    switch (type) {
    case IntegerPropertyType:
    case MultiIntegerPropertyType:
        return fnd::Value(row.integer(column));
    case RealPropertyType:
    case MultiRealPropertyType:
        return fnd::Value(row.real(column));
    case DateTimePropertyType:
    case MultiDateTimePropertyType:
        return fnd::Value(fnd::Date {row.real(column)});
    default:
        return fnd::Value(row.text(column).value_or(""));
    }
}

} // namespace

// Assigning m_db destroys the previous connection and its cached statements, so no StatementUse
// may still be alive here. On failure the store is left with no connection and a zero identity.
bool Store::open()
{
    m_db = Connection::open(m_path, false, AddressBook::BusyTimeoutMs);
    m_identity = m_db ? fileIdentity(m_path) : std::pair<std::uint64_t, std::uint64_t> {0, 0};
    return m_db != nullptr;
}

// A file that has gone missing yields {0, 0}, which differs from the identity of an open file. The
// old connection is then dropped and the result is false.
bool Store::reopenIfReplaced()
{
    if (m_db && fileIdentity(m_path) == m_identity)
        return true;
    return open();
}

std::string Store::columnList()
{
    std::string columns;
    for (const auto& info : singleValuedProperties())
        columns += std::string(columns.empty() ? "" : ", ") + std::string(info.column);
    return columns;
}

// Built once, on the first call, and shared from then on.
const std::string& Store::personQuery()
{
    static const std::string sql = "SELECT ROWID, " + columnList() + " FROM ABPerson";
    return sql;
}

// The two EXISTS tests are joined by OR into a single column, 0 or 1, placed after the property
// columns.
const std::string& Store::onePersonQuery()
{
    static const std::string sql = "SELECT ROWID, " + columnList()
        + ", EXISTS (SELECT 1 FROM ABFullSizeImage WHERE record_id = ABPerson.ROWID)"
          " OR EXISTS (SELECT 1 FROM ABThumbnailImage WHERE record_id = ABPerson.ROWID)"
          " FROM ABPerson WHERE ROWID = ?";
    return sql;
}

// UNION drops duplicates, so a person with both a full image and a thumbnail appears once. An
// error midway discards the ids gathered so far, so a caller cannot take a partial list for a
// complete one.
std::optional<std::vector<RecordID>> Store::peopleWithPictures()
{
    if (!m_db)
        return std::nullopt;
    auto query
        = m_db->cached("SELECT record_id FROM ABFullSizeImage UNION SELECT record_id FROM ABThumbnailImage");
    std::vector<RecordID> ids;
    int rc;
    while ((rc = query->step()) == SQLITE_ROW)
        ids.push_back(static_cast<RecordID>(query->integer(0)));
    if (rc != SQLITE_DONE)
        return std::nullopt;
    std::sort(ids.begin(), ids.end());
    return ids;
}

void Store::readPersonRow(Person& person, const Statement& row, std::optional<bool> hasPicture)
{
    // Values set since the last read win: they are what the next save writes.
    std::map<Property, fnd::Value> values;
    // Column 0 is the ROWID. The counter also advances for properties that are skipped, or later
    // ones would read their neighbour's column. After the loop it stands on the picture column:
    // with 3 properties, columns 1 to 3 hold values and column 4 the flag.
    int column = 1;
    for (const auto& info : singleValuedProperties()) {
        // A changed property with no entry in m_values was removed, and it stays absent whatever
        // the row holds.
        if (person.m_changedValues.contains(info.property)) {
            if (auto it = person.m_values.find(info.property); it != person.m_values.end())
                values.emplace(info.property, it->second);
        } else if (fnd::Value value = readColumn(row, column, info.type); !value.isNull()) {
            values.emplace(info.property, std::move(value));
        }
        ++column;
    }
    person.m_values = std::move(values);
    // Rows of personQuery() end before this column, so a caller reading them has to pass
    // hasPicture.
    if (!person.m_imageChanged)
        person.m_hasImage = hasPicture ? *hasPicture : row.integer(column) != 0;
    person.m_coreStale = false;
}

// Gone means the query ran and found no such row; Failed covers a missing connection, an unsaved
// person and SQLite errors. The row is consumed while the query is still in use, since leaving the
// scope resets it.
Store::Load Store::loadCore(Person& person)
{
    if (!m_db || person.m_id == InvalidRecordID)
        return Load::Failed;
    auto query = m_db->cached(onePersonQuery());
    query->bind(1, std::int64_t {person.m_id});
    const int rc = query->step();
    if (rc == SQLITE_ROW) {
        readPersonRow(person, *query);
        return Load::Loaded;
    }
    return rc == SQLITE_DONE ? Load::Gone : Load::Failed;
}

// A person without a record id has nothing stored, which counts as success here, unlike in
// loadCore().
bool Store::loadMultiValues(Person& person)
{
    if (!m_db || person.m_id == InvalidRecordID)
        return true;
    // Dictionary entries are gathered first, keyed by the UID of their value, so that the main
    // loop can attach a finished dictionary to each row.
    std::map<std::int64_t, fnd::Dictionary> entries;
    {
        auto query = m_db->cached(entryQuery);
        query->bind(1, std::int64_t {person.m_id});
        int rc;
        while ((rc = query->step()) == SQLITE_ROW)
            entries[query->integer(0)].insert_or_assign(
                query->text(1).value_or(""), fnd::Value(query->text(2).value_or("")));
        if (rc != SQLITE_DONE)
            return false;
    }
    std::map<Property, MultiValue> values;
    auto query = m_db->cached(multiValueQuery);
    query->bind(1, std::int64_t {person.m_id});
    int rc;
    while ((rc = query->step()) == SQLITE_ROW) {
        const auto property = static_cast<Property>(query->integer(1));
        const PropertyType type = propertyType(property);
        if (!isMultiValueType(type))
            continue; // a property this system does not know
        fnd::Value value;
        if (type == MultiDictionaryPropertyType) {
            auto it = entries.find(query->integer(0));
            // A dictionary value without entries is kept as an empty dictionary, whereas other
            // types with a NULL value are skipped.
            value = it == entries.end() ? fnd::Value(fnd::Dictionary {}) : fnd::Value(std::move(it->second));
        } else if (value = readColumn(*query, 4, type); value.isNull()) {
            continue;
        }
        auto slot = values.try_emplace(property, type).first;
        slot->second.appendStored(
            static_cast<MultiValueIdentifier>(query->integer(2)), query->text(3), value);
    }
    if (rc != SQLITE_DONE)
        return false;
    // Merging waits until both queries have completed, so an error leaves the person's
    // multi-values as they were. Properties with unsaved changes keep them.
    for (auto& [property, multi] : values)
        if (!person.m_changedMultiValues.contains(property))
            person.m_multiValues.insert_or_assign(property, std::move(multi));
    return true;
}

bool Store::loadImages(Person& person)
{
    if (!m_db || person.m_id == InvalidRecordID)
        return true;
    Connection& db = *m_db;
    const std::int64_t id = person.m_id;
    // No row, or a NULL image, is a success that leaves the target untouched; only an error code
    // from SQLite gives false.
    auto read = [&](const char* sql, std::optional<fnd::Data>& into) {
        auto query = db.cached(sql);
        query->bind(1, id);
        const int rc = query->step();
        if (rc == SQLITE_ROW && !query->isNull(0))
            into = query->blob(0);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    return read("SELECT data FROM ABThumbnailImage WHERE record_id = ?", person.m_thumbnail)
        && read("SELECT data FROM ABFullSizeImage WHERE record_id = ?", person.m_fullImage);
}

} // namespace ab::detail
