#pragma once

// Tells address-book handles of changes made outside them. It watches the folders of the watched databases
// (inotify, as a source of the main run loop) and, after a change of a database file or its journal,
// compares a digest of what the address book shows (people, values, labels and pictures; not the tone rows,
// which the system keeps beside them) with the digest each handle last knew: a handle whose digest differs
// hears the change. A handle's own save updates its digest, so it hears only others' changes.

#include "addressbook/AddressBook.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadSafety.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ab::detail {

class Connection;

class ChangeMonitor {
public:
    static ChangeMonitor& shared();

    std::uint64_t add(std::shared_ptr<AddressBook> book, AddressBook::ExternalChangeCallback callback);
    void remove(std::uint64_t id);
    bool watches(const AddressBook* book);
    void noteSaved(const AddressBook* book, std::uint64_t digest);
    // Every registration hears a change on a later turn of the main run loop.
    void signalAll();

    // The digest of a database's public content; none when it is busy. A missing file is 0, a file that is
    // not a readable address book 1.
    static std::optional<std::uint64_t> digest(Connection& db);
    static std::optional<std::uint64_t> digestOfFile(const std::string& path);

private:
    using Callback = AddressBook::ExternalChangeCallback;
    struct Registration {
        std::uint64_t id;
        std::shared_ptr<AddressBook> book;
        std::shared_ptr<Callback> callback;
    };

    ChangeMonitor() = default;
    void watchFolderLocked(const std::string& folder) RT_REQUIRES(m_lock);
    void stopWatchingLocked() RT_REQUIRES(m_lock);
    void onEvents();
    void check();
    void deliverAll();

    fnd::Mutex m_lock;
    std::uint64_t m_nextId RT_GUARDED_BY(m_lock) {1};
    std::vector<Registration> m_registrations RT_GUARDED_BY(m_lock);
    std::map<const AddressBook*, std::uint64_t> m_digests RT_GUARDED_BY(m_lock);
    int m_inotify RT_GUARDED_BY(m_lock) {-1};
    fnd::RunLoop::ItemId m_source RT_GUARDED_BY(m_lock) {0};
    std::map<int, std::string> m_folders RT_GUARDED_BY(m_lock); // watch descriptor -> folder
    bool m_checkPending RT_GUARDED_BY(m_lock) {false};
};

} // namespace ab::detail
