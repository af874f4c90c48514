#pragma once

// fnd::Keychain: the secure store, items by service and account. It is one property list in the device
// root that only the owner may read (mode 0600, also while it is being replaced); every change is written
// at once and atomically, as the phone's keychain commits each item. Thread-safe.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

class Keychain {
public:
    static Keychain& shared();

    // Binds the shared keychain to a file (a missing file is an empty keychain; a damaged one is moved
    // aside as "name.bad").
    static void open(const std::string& path);
    // Unbinds: an empty keychain in memory only.
    static void close();

    // Store or replace an item. False when the file cannot be written (the item is not kept then).
    bool setData(std::string_view service, std::string_view account, const Data& data);
    bool setText(std::string_view service, std::string_view account, std::string_view text);
    std::optional<Data> data(std::string_view service, std::string_view account) const;
    // The item's bytes as text.
    std::optional<std::string> text(std::string_view service, std::string_view account) const;
    // True when an item was removed and the file written.
    bool remove(std::string_view service, std::string_view account);
    std::vector<std::string> accounts(std::string_view service) const;
    std::string path() const;

private:
    Keychain() = default;
    bool writeLocked(const Dictionary& items) const RT_REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    std::string m_path RT_GUARDED_BY(m_mutex);
    Dictionary m_items RT_GUARDED_BY(m_mutex); // service -> { account -> data }
};

} // namespace fnd
