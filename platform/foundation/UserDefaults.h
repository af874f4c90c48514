#pragma once

// fnd::UserDefaults: the application's persistent key/value store, a property list in the application's
// Library/Preferences folder of the device root. Changes stay in memory until synchronize() writes the
// whole file atomically. Keys not set by the application fall back to the device's global domain
// ("AppleLanguages", "SBFormattedPhoneNumber"), which the device layer provides. Thread-safe.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class UserDefaults {
public:
    static UserDefaults& standard();

    // Binds the standard defaults to a fresh store read from path (a missing file is an empty store; a
    // damaged one is moved aside as "name.bad"). Unsaved changes of the previous store are dropped.
    static void open(const std::string& path);
    // Unbinds: an empty store in memory only.
    static void close();
    // The global domain, asked on every lookup that the application's own store does not answer.
    static void setGlobalDomain(std::function<Dictionary()> provider);

    // The stored value, or null.
    Value objectForKey(std::string_view key) const;
    // A text, or a number as text; none for anything else or an absent key.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Coerced with the foundation rules (absent: 0 / false).
    std::int64_t integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;

    // Setting null removes the key; setting the value the key holds changes nothing.
    void setObject(Value value, std::string key);
    void setInteger(std::int64_t value, std::string key) { setObject(Value(value), std::move(key)); }
    void setBool(bool value, std::string key) { setObject(Value(value), std::move(key)); }
    void removeObjectForKey(std::string_view key);

    // Writes the store atomically when it changed since the last write. False when the write fails.
    bool synchronize();
    // The application's own keys.
    Dictionary dictionaryRepresentation() const;
    std::string path() const;

private:
    UserDefaults() = default;

    mutable Mutex m_mutex;
    std::string m_path RT_GUARDED_BY(m_mutex);
    Dictionary m_values RT_GUARDED_BY(m_mutex);
    bool m_dirty RT_GUARDED_BY(m_mutex) {false};
};

} // namespace fnd
