#pragma once

// ab::AddressBook: a handle on the device's address book, the SQLite database
// "/var/mobile/Library/AddressBook/AddressBook.sqlitedb" (schema: resources/addressbook/AddressBook.sql).
// Record ids are the person table's row ids, so the application's own SQL on the same file and this view of
// it agree. People are read when first asked for and kept by the handle; changes are kept in memory until
// save() writes them in one transaction, or revert() drops them and makes every record read the database
// again. The handle never makes the database: over a missing file it holds nobody and cannot save.
//
// Changes made outside a handle (another process writing the file, another handle's save, or a test or the
// runner calling signalExternalChange()) reach the handle's external-change callbacks on the main run loop;
// a change of a person's own tone rows is not a change of the address book. A registration keeps its
// handle alive, so a handle that was replaced still hears later changes, as on the phone. The handle does
// not see what changed until it is reverted.
//
// Thread-safe: one lock serves every handle and record.

#include "addressbook/Person.h"
#include "addressbook/Properties.h"
#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ab {

namespace detail {
class ChangeMonitor;
class Store;
} // namespace detail

struct Error {
    enum class Code {
        Unavailable = 1, // the database is missing or cannot be opened
        Busy, // another connection held the database for longer than the handle waits
        Failed, // the database refused a statement
        InvalidRecord, // a record that belongs to another book, to none, or is already added or removed
    };
    Code code {Code::Failed};
    std::string description;
};

class AddressBook : public std::enable_shared_from_this<AddressBook> {
public:
    static constexpr std::string_view DatabasePath = "/var/mobile/Library/AddressBook/AddressBook.sqlitedb";
    static constexpr std::string_view CallHistoryPath = "/var/wireless/Library/CallHistory/call_history.db";
    // How long a statement waits for a database another connection holds.
    static constexpr int BusyTimeoutMs = 1000;

    // A handle on the device's address book (the phone path, mapped under the device root).
    static std::shared_ptr<AddressBook> create();
    // A handle on the database at a host path.
    static std::shared_ptr<AddressBook> createWithFile(std::string hostPath);
    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    const std::string& filePath() const { return m_path; }
    // Whether the database is open.
    bool isAvailable() const;

    // --- People -------------------------------------------------------------------------------------------

    // Every person in record-id order, then those added and not yet saved. When the database cannot be read
    // (missing, busy, damaged) it gives the people read before.
    std::vector<std::shared_ptr<Person>> copyArrayOfAllPeople();
    // Whether the people were read from the database whole (since the last revert).
    bool hasReadAllPeople() const;
    std::size_t personCount();
    // The same record for the same id; none when nobody has it (or it was removed and not yet saved).
    std::shared_ptr<Person> personWithRecordID(RecordID recordID);
    // A record made by Person::create(), written by the next save.
    bool addRecord(const std::shared_ptr<Person>& person, Error* error = nullptr);
    // A record of this book, removed with its values, pictures and tone rows by the next save.
    bool removeRecord(const std::shared_ptr<Person>& person, Error* error = nullptr);

    bool hasUnsavedChanges() const;
    // Writes every change in one transaction; on failure nothing is written and the changes stay.
    bool save(Error* error = nullptr);
    // Drops unsaved changes and reads the database again (a database file replaced since is opened anew).
    void revert();

    // --- Changes made elsewhere
    // -----------------------------------------------------------------------------

    using ExternalChangeCallback = std::function<void(AddressBook& book)>;

    // Ends its registration when destroyed or reset.
    class ChangeRegistration {
    public:
        ChangeRegistration() = default;
        ~ChangeRegistration() { reset(); }
        ChangeRegistration(ChangeRegistration&& other) noexcept;
        ChangeRegistration& operator=(ChangeRegistration&& other) noexcept;
        ChangeRegistration(const ChangeRegistration&) = delete;
        ChangeRegistration& operator=(const ChangeRegistration&) = delete;
        void reset();
        explicit operator bool() const { return m_id != 0; }

    private:
        friend class AddressBook;
        explicit ChangeRegistration(std::uint64_t id)
            : m_id(id)
        {
        }
        std::uint64_t m_id {0};
    };

    // Call on the main thread; callbacks arrive on the main run loop.
    [[nodiscard]] ChangeRegistration registerExternalChangeCallback(ExternalChangeCallback callback);
    // Every registered callback of every handle hears a change, on a later turn of the main run loop.
    static void signalExternalChange();

private:
    friend class Person;
    friend class detail::ChangeMonitor;
    explicit AddressBook(std::string path);

    std::shared_ptr<Person> personLocked(RecordID recordID) RT_REQUIRES(detail::g_lock);
    void loadAllLocked() RT_REQUIRES(detail::g_lock);
    bool hasUnsavedChangesLocked() const RT_REQUIRES(detail::g_lock);
    bool isRemovedLocked(const std::shared_ptr<Person>& person) const RT_REQUIRES(detail::g_lock);
    // A record whose row is gone leaves the book.
    void forgetLocked(Person& person) RT_REQUIRES(detail::g_lock);
    // Writers of save().
    bool writeRemoval(const Person& person) RT_REQUIRES(detail::g_lock);
    bool writePerson(Person& person, bool added) RT_REQUIRES(detail::g_lock);
    bool writeMultiValue(RecordID recordID, Property property, const MultiValue* values)
        RT_REQUIRES(detail::g_lock);
    bool writeImages(const Person& person) RT_REQUIRES(detail::g_lock);
    std::optional<std::int64_t> numberOf(const char* table, const std::string& text)
        RT_REQUIRES(detail::g_lock);
    void fail(Error* error, Error::Code code, std::string description) const RT_REQUIRES(detail::g_lock);
    void failFromDatabase(Error* error) const RT_REQUIRES(detail::g_lock);

    const std::string m_path;
    const std::shared_ptr<detail::Store> m_store;
    std::map<RecordID, std::shared_ptr<Person>> m_people RT_GUARDED_BY(detail::g_lock);
    bool m_allLoaded RT_GUARDED_BY(detail::g_lock) {false};
    std::vector<std::shared_ptr<Person>> m_added RT_GUARDED_BY(detail::g_lock);
    std::vector<std::shared_ptr<Person>> m_removed RT_GUARDED_BY(detail::g_lock);
};

} // namespace ab
