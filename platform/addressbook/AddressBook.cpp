/*
 * Reads people from an SQLite database into memory, collects changes there and writes them in one
 * transaction. personLocked() and loadAllLocked() put one shared object per row id into m_people;
 * m_added and m_removed hold what the next save() inserts and deletes. save() runs the write
 * helpers between BEGIN IMMEDIATE and COMMIT and updates these three only after the commit, while
 * revert() empties the two lists and marks the loaded records stale. Methods ending in Locked, and
 * the helpers of save(), expect the caller to hold g_lock. Outside changes are left to
 * ChangeMonitor, which save() tells of its own writes.
 */
#include "addressbook/AddressBook.h"

#include "addressbook/ChangeMonitor.h"
#include "addressbook/PropertyTable.h"
#include "addressbook/Sqlite.h"
#include "addressbook/Store.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"

#include <algorithm>

namespace ab {

using detail::g_lock;

namespace {

// Builds the parameter list of an INSERT: 3 gives "?,?,?" and 0 gives an empty text.
std::string placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

// Both codes mean that a lock stood in the way, not that the statement was bad, so the same save
// may succeed later.
bool isBusy(int code)
{
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

} // namespace

std::shared_ptr<AddressBook> AddressBook::create()
{
    return createWithFile(fnd::files::resolve(DatabasePath));
}

std::shared_ptr<AddressBook> AddressBook::createWithFile(std::string hostPath)
{
    // The constructor is private, so std::make_shared cannot reach it. A shared_ptr has to own the
    // handle before it is used, since weak_from_this() and shared_from_this() link records and
    // registrations to it.
    std::shared_ptr<AddressBook> book(new AddressBook(std::move(hostPath)));
    fnd::LockGuard guard(g_lock);
    // A handle comes back whether or not this opens a database; isAvailable() tells which.
    book->m_store->open();
    return book;
}

// m_path copies the path before m_store moves from it. Members are initialised in the order the
// class declares them, so swapping the two declarations would leave m_path with a moved-from
// string.
AddressBook::AddressBook(std::string path)
    : m_path(path)
    , m_store(std::make_shared<detail::Store>(std::move(path)))
{
}

AddressBook::~AddressBook() = default;

bool AddressBook::isAvailable() const
{
    fnd::LockGuard guard(g_lock);
    return m_store->db() != nullptr;
}

// --- Reading ---------------------------------------------------------------------------------------------

void AddressBook::forgetLocked(Person& person)
{
    // The entry goes only when it holds this very object, as another record may sit under the same
    // id. The caller needs a reference of its own: the erase can drop the book's last one, and
    // person is still used below.
    if (auto it = m_people.find(person.m_id); it != m_people.end() && it->second.get() == &person)
        m_people.erase(it);
    person.m_book.reset();
}

bool AddressBook::isRemovedLocked(const std::shared_ptr<Person>& person) const
{
    return std::find(m_removed.begin(), m_removed.end(), person) != m_removed.end();
}

// Gives the kept object for the id, or reads its row and keeps it. The result may be stale or
// waiting for removal, which callers have to check. A read that fails looks the same as an id
// nobody has: null.
std::shared_ptr<Person> AddressBook::personLocked(RecordID recordID)
{
    if (auto it = m_people.find(recordID); it != m_people.end())
        return it->second;
    auto* db = m_store->db();
    if (!db || recordID < 0)
        return nullptr;
    auto query = db->cached(detail::Store::onePersonQuery());
    query->bind(1, std::int64_t {recordID});
    if (query->step() != SQLITE_ROW)
        return nullptr;
    auto person = Person::stored(weak_from_this(), m_store, recordID);
    detail::Store::readPersonRow(*person, *query);
    m_people.emplace(recordID, person);
    return person;
}

void AddressBook::loadAllLocked()
{
    auto* db = m_store->db();
    if (m_allLoaded || !db)
        return;
    // The few people with a picture first, in one query, rather than a lookup for each person.
    const auto pictures = m_store->peopleWithPictures();
    if (!pictures)
        return;
    auto query = db->cached(detail::Store::personQuery() + " ORDER BY ROWID");
    int rc;
    while ((rc = query->step()) == SQLITE_ROW) {
        const auto id = static_cast<RecordID>(query->integer(0));
        // An id not met before gets an empty slot here. An object already in the map is kept, so
        // pointers held by callers stay the book's own, and it is read over only when stale;
        // otherwise its unsaved edits would be lost.
        auto& slot = m_people[id];
        // The binary search relies on peopleWithPictures() giving its ids in ascending order.
        const bool picture = std::binary_search(pictures->begin(), pictures->end(), id);
        if (!slot) {
            slot = Person::stored(weak_from_this(), m_store, id);
            detail::Store::readPersonRow(*slot, *query, picture);
        } else if (slot->m_coreStale) {
            detail::Store::readPersonRow(*slot, *query, picture);
        }
    }
    // A read cut short by a lock or an error leaves this false: the people read so far stay, and
    // the next call runs the query again.
    m_allLoaded = rc == SQLITE_DONE;
}

std::vector<std::shared_ptr<Person>> AddressBook::copyArrayOfAllPeople()
{
    fnd::LockGuard guard(g_lock);
    loadAllLocked();
    std::vector<std::shared_ptr<Person>> people;
    people.reserve(m_people.size() + m_added.size());
    for (const auto& [id, person] : m_people) {
        // A record still stale after a full read is one whose row is gone.
        if (!person->m_coreStale && !isRemovedLocked(person))
            people.push_back(person);
    }
    people.insert(people.end(), m_added.begin(), m_added.end());
    return people;
}

bool AddressBook::hasReadAllPeople() const
{
    fnd::LockGuard guard(g_lock);
    return m_allLoaded;
}

std::size_t AddressBook::personCount()
{
    return copyArrayOfAllPeople().size();
}

std::shared_ptr<Person> AddressBook::personWithRecordID(RecordID recordID)
{
    fnd::LockGuard guard(g_lock);
    auto person = personLocked(recordID);
    if (!person || isRemovedLocked(person))
        return nullptr;
    person->ensureCore();
    // forgetLocked() clears m_book, so a record that has left the book by now is answered with
    // null. The local pointer keeps the object alive for this test.
    return person->m_book.lock().get() == this ? person : nullptr;
}

// --- Changing --------------------------------------------------------------------------------------------

void AddressBook::fail(Error* error, Error::Code code, std::string description) const
{
    if (error)
        *error = Error {code, std::move(description)};
}

// Needs an open database, and has to run before the next statement on the connection, which would
// replace the error code and message.
void AddressBook::failFromDatabase(Error* error) const
{
    const auto* db = m_store->db();
    fail(error, isBusy(db->lastError()) ? Error::Code::Busy : Error::Code::Failed, db->lastMessage());
}

bool AddressBook::addRecord(const std::shared_ptr<Person>& person, Error* error)
{
    fnd::LockGuard guard(g_lock);
    // Only a new record passes: one with no living book and no id. A saved record keeps its id
    // even after its book is gone, so it is refused too.
    if (!person || !person->m_book.expired() || person->m_id != InvalidRecordID) {
        fail(error, Error::Code::InvalidRecord, "the record belongs to an address book already");
        return false;
    }
    person->m_book = weak_from_this();
    person->m_store = m_store;
    m_added.push_back(person);
    return true;
}

bool AddressBook::removeRecord(const std::shared_ptr<Person>& person, Error* error)
{
    fnd::LockGuard guard(g_lock);
    if (!person || person->m_book.lock().get() != this) {
        fail(error, Error::Code::InvalidRecord, "the record is not in this address book");
        return false;
    }
    // A record not yet saved has no row to delete. It leaves the list with its id still
    // InvalidRecordID, so it can be added again.
    if (auto it = std::find(m_added.begin(), m_added.end(), person); it != m_added.end()) {
        m_added.erase(it);
        person->m_book.reset();
        return true;
    }
    if (isRemovedLocked(person)) {
        fail(error, Error::Code::InvalidRecord, "the record is removed already");
        return false;
    }
    // The record stays in m_people and keeps its book link until save() has committed. revert()
    // therefore brings it back just by clearing this list.
    m_removed.push_back(person);
    return true;
}

bool AddressBook::hasUnsavedChanges() const
{
    fnd::LockGuard guard(g_lock);
    return hasUnsavedChangesLocked();
}

bool AddressBook::hasUnsavedChangesLocked() const
{
    if (!m_added.empty() || !m_removed.empty())
        return true;
    for (const auto& [id, person] : m_people)
        if (person->hasChangesLocked())
            return true;
    return false;
}

// The ROWID of a text in a table of texts (labels, entry keys), added when new.
std::optional<std::int64_t> AddressBook::numberOf(const char* table, const std::string& text)
{
    auto* db = m_store->db();
    // A table name cannot be a bound parameter, so it is joined into the SQL; callers pass
    // literals. The text itself is bound.
    const std::string name(table);
    {
        auto query = db->cached("SELECT ROWID FROM " + name + " WHERE value = ?");
        query->bind(1, std::string_view(text));
        if (query->step() == SQLITE_ROW)
            return query->integer(0);
    }
    auto insert = db->cached("INSERT INTO " + name + " (value) VALUES (?)");
    insert->bind(1, std::string_view(text));
    if (!insert->run())
        return std::nullopt;
    return db->lastInsertRowid();
}

// Replaces the rows of one property of one person: the old ones are deleted, then the values are
// inserted in list order. Null values only delete. A false return may leave the list half written,
// which the rollback in save() undoes.
bool AddressBook::writeMultiValue(RecordID recordID, Property property, const MultiValue* values)
{
    auto* db = m_store->db();
    {
        auto entries = db->cached("DELETE FROM ABMultiValueEntry WHERE parent_id IN"
                                  " (SELECT UID FROM ABMultiValue WHERE record_id = ? AND property = ?)");
        entries->bind(1, std::int64_t {recordID}).bind(2, std::int64_t {property});
        auto rows = db->cached("DELETE FROM ABMultiValue WHERE record_id = ? AND property = ?");
        rows->bind(1, std::int64_t {recordID}).bind(2, std::int64_t {property});
        // The entries have to go first, because they are found through the ABMultiValue rows that
        // the second statement deletes.
        if (!entries->run() || !rows->run())
            return false;
    }
    for (std::size_t i = 0; values && i < values->count(); ++i) {
        std::optional<std::int64_t> label;
        if (auto text = values->labelAt(i); text && !(label = numberOf("ABMultiValueLabel", *text)))
            return false;
        const fnd::Value& value = values->valueAt(i);
        {
            auto insert
                = db->cached("INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                             " VALUES (?, ?, ?, ?, ?)");
            insert->bind(1, std::int64_t {recordID})
                .bind(2, std::int64_t {property})
                .bind(3, std::int64_t {values->identifierAt(i)});
            label ? insert->bind(4, *label) : insert->bindNull(4);
            // A dictionary leaves the value column NULL and puts its pairs into ABMultiValueEntry:
            // three pairs make one row here and three entries below.
            value.isDictionary() ? insert->bindNull(5) : insert->bind(5, value);
            if (!insert->run())
                return false;
        }
        if (!value.isDictionary())
            continue;
        // Has to be read before numberOf() is called below, which may insert a key and so change
        // the last row id. The deletion above matches parent_id with UID, so this counts on UID
        // being the row id.
        const std::int64_t parent = db->lastInsertRowid();
        for (const auto& [key, text] : value.dictionary()) {
            const auto keyNumber = numberOf("ABMultiValueEntryKey", key);
            if (!keyNumber)
                return false;
            auto entry = db->cached("INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (?, ?, ?)");
            entry->bind(1, parent).bind(2, *keyNumber).bind(3, text);
            if (!entry->run())
                return false;
        }
    }
    return true;
}

bool AddressBook::writeImages(const Person& person)
{
    auto* db = m_store->db();
    const std::int64_t id = person.m_id;
    for (const char* sql : {"DELETE FROM ABFullSizeImage WHERE record_id = ?",
             "DELETE FROM ABThumbnailImage WHERE record_id = ?"}) {
        auto remove = db->cached(sql);
        remove->bind(1, id);
        if (!remove->run())
            return false;
    }
    auto insert = [&](const char* sql, const std::optional<fnd::Data>& bytes) {
        // An absent picture counts as success, so that the && below goes on to the thumbnail.
        if (!bytes)
            return true;
        auto statement = db->cached(sql);
        statement->bind(1, id).bindBlob(2, *bytes);
        return statement->run();
    };
    return insert("INSERT INTO ABFullSizeImage (record_id, data) VALUES (?, ?)", person.m_fullImage)
        && insert("INSERT INTO ABThumbnailImage (record_id, data) VALUES (?, ?)", person.m_thumbnail);
}

// Writes the person's row, then the multi-values and pictures that hang on its id, and stops at
// the first failure. It changes the person on the way (both dates, and the id of a new one), which
// save() has to put back when the transaction fails.
bool AddressBook::writePerson(Person& person, bool added)
{
    auto* db = m_store->db();
    const auto singles = detail::singleValuedProperties();
    const double now = fnd::nowSince1970();
    if (added && !person.m_values.contains(person::CreationDate))
        person.m_values.insert_or_assign(person::CreationDate, fnd::Value(fnd::Date {now}));
    person.m_values.insert_or_assign(person::ModificationDate, fnd::Value(fnd::Date {now}));

    // Both texts are built once and have to list the columns in the order of singles, which the
    // binding loop follows. With three columns the insert takes parameters 1 to 3, and the update
    // takes the row id as parameter 4.
    static const std::string insertSql = "INSERT INTO ABPerson (" + detail::Store::columnList() + ") VALUES ("
        + placeholders(singles.size()) + ")";
    static const std::string updateSql = [&] {
        std::string sql = "UPDATE ABPerson SET ";
        for (std::size_t i = 0; i < singles.size(); ++i)
            sql += std::string(i ? ", " : "") + std::string(singles[i].column) + " = ?";
        return sql + " WHERE ROWID = ?";
    }();
    {
        auto statement = db->cached(added ? insertSql : updateSql);
        int index = 1;
        for (const auto& info : singles) {
            const auto it = person.m_values.find(info.property);
            // A property the person lacks is bound as an empty value rather than skipped, so that
            // an update also overwrites the column of a value that was taken away.
            statement->bind(index++, it == person.m_values.end() ? fnd::Value() : it->second);
        }
        if (!added)
            statement->bind(index, std::int64_t {person.m_id});
        if (!statement->run())
            return false;
    }
    if (added) {
        // Taken right after the person's own insert: the inserts that follow need this id and
        // change the last row id.
        person.m_id = static_cast<RecordID>(db->lastInsertRowid());
        for (const auto& [property, values] : person.m_multiValues)
            if (!writeMultiValue(person.m_id, property, &values))
                return false;
        return !person.m_hasImage || writeImages(person);
    }
    // Only edited properties are rewritten, so the rows of the others stay as they are. An edited
    // property that is no longer in m_multiValues passes null, which deletes its rows.
    for (Property property : person.m_changedMultiValues) {
        const auto it = person.m_multiValues.find(property);
        if (!writeMultiValue(person.m_id, property, it == person.m_multiValues.end() ? nullptr : &it->second))
            return false;
    }
    return !person.m_imageChanged || writeImages(person);
}

// The order matters for the first two statements: entries are found through the ABMultiValue rows,
// so they go before them.
bool AddressBook::writeRemoval(const Person& person)
{
    auto* db = m_store->db();
    for (const char* sql :
        {"DELETE FROM ABMultiValueEntry WHERE parent_id IN"
         " (SELECT UID FROM ABMultiValue WHERE record_id = ?)",
            "DELETE FROM ABMultiValue WHERE record_id = ?", "DELETE FROM ABFullSizeImage WHERE record_id = ?",
            "DELETE FROM ABThumbnailImage WHERE record_id = ?", "DELETE FROM ABPerson WHERE ROWID = ?"}) {
        auto statement = db->cached(sql);
        statement->bind(1, std::int64_t {person.m_id});
        if (!statement->run())
            return false;
    }
    return true;
}

bool AddressBook::save(Error* error)
{
    std::optional<std::uint64_t> digest;
    {
        fnd::LockGuard guard(g_lock);
        if (!hasUnsavedChangesLocked())
            return true;
        auto* db = m_store->db();
        if (!db) {
            fail(error, Error::Code::Unavailable, "the address book database is not available");
            return false;
        }
        // IMMEDIATE asks for the write lock at once, so a database held by another connection
        // fails here, before a row or a record is touched.
        if (!db->exec("BEGIN IMMEDIATE")) {
            failFromDatabase(error);
            return false;
        }
        // Ids and values change only once the transaction holds, so a failed save can be tried again.
        std::vector<std::pair<std::shared_ptr<Person>, std::map<Property, fnd::Value>>> before;
        bool ok = true;
        // Once ok is false no later writer runs, so the error read below is that of the statement
        // that failed.
        for (const auto& person : m_removed)
            ok = ok && (person->m_id == InvalidRecordID || writeRemoval(*person));
        for (const auto& [id, person] : m_people) {
            // A person both edited and removed has just lost the row, so there is nothing to
            // update.
            if (!ok || !person->hasChangesLocked() || isRemovedLocked(person))
                continue;
            // Copied first, because writePerson() stamps the dates into m_values.
            before.emplace_back(person, person->m_values);
            ok = writePerson(*person, false);
        }
        for (const auto& person : m_added) {
            if (!ok)
                break;
            before.emplace_back(person, person->m_values);
            ok = writePerson(*person, true);
        }
        if (!ok || !db->exec("COMMIT")) {
            // The error has to be read before ROLLBACK, which would replace it. The change marks
            // of the records are untouched so far, so a second save() writes the same set.
            failFromDatabase(error);
            db->exec("ROLLBACK");
            for (auto& [person, values] : before)
                person->m_values = std::move(values);
            // Ids given out by the rolled-back inserts name no rows. Resetting them all also
            // covers records the loop never reached, which had no id anyway.
            for (const auto& person : m_added)
                person->m_id = InvalidRecordID;
            return false;
        }
        for (const auto& person : m_removed)
            forgetLocked(*person);
        m_removed.clear();
        for (const auto& person : m_added)
            m_people.insert_or_assign(person->m_id, person);
        m_added.clear();
        for (auto& [id, person] : m_people)
            person->clearChangesLocked();
        // The digest reads the whole content, so it is made only for a watched handle, and while
        // g_lock keeps other handles in this process from saving. watches() takes the monitor's
        // lock inside g_lock, so the monitor must not take g_lock while holding its own.
        if (detail::ChangeMonitor::shared().watches(this))
            digest = detail::ChangeMonitor::digest(*db);
    }
    // This handle's own save is no change from outside for it.
    if (digest)
        detail::ChangeMonitor::shared().noteSaved(this, *digest);
    return true;
}

void AddressBook::revert()
{
    fnd::LockGuard guard(g_lock);
    // Records never saved lose their links to this book and still have no id, so addRecord()
    // accepts them again.
    for (const auto& person : m_added) {
        person->m_book.reset();
        person->m_store.reset();
    }
    m_added.clear();
    m_removed.clear();
    m_store->reopenIfReplaced();
    for (auto& [id, person] : m_people) {
        person->clearChangesLocked();
        // Nothing is read here. The objects stay the same and are filled again on later use, for
        // instance by loadAllLocked(), which reads over stale records.
        person->m_coreStale = true;
        person->m_multiValues.clear();
        person->m_multiValuesLoaded = false;
        person->m_fullImage.reset();
        person->m_thumbnail.reset();
        person->m_imagesLoaded = false;
    }
    m_allLoaded = false;
}

// --- Changes made elsewhere ------------------------------------------------------------------------------

AddressBook::ChangeRegistration::ChangeRegistration(ChangeRegistration&& other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

AddressBook::ChangeRegistration& AddressBook::ChangeRegistration::operator=(
    ChangeRegistration&& other) noexcept
{
    // Without this test a self-assignment would end its own registration in reset().
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void AddressBook::ChangeRegistration::reset()
{
    // m_id is 0 before remove() runs, so a second reset() does nothing.
    if (m_id)
        detail::ChangeMonitor::shared().remove(std::exchange(m_id, 0));
}

AddressBook::ChangeRegistration AddressBook::registerExternalChangeCallback(ExternalChangeCallback callback)
{
    // An empty function is not registered; the caller gets a registration that tests false and has
    // nothing to end.
    if (!callback)
        return {};
    return ChangeRegistration(detail::ChangeMonitor::shared().add(shared_from_this(), std::move(callback)));
}

void AddressBook::signalExternalChange()
{
    detail::ChangeMonitor::shared().signalAll();
}

} // namespace ab
