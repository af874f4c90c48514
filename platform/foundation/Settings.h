#pragma once

// fnd::Settings: the values the application shares with its peers and the device profile, kept in an XML
// property list ("Settings.plist" at the top of the device root). Built-in keys and passphrases live here,
// never in code, so that the stand-in service and tests can agree on them or change them. A key missing
// from the file reads as its default. Thread-safe: service workers read it too.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fnd {

class Settings {
public:
    static Settings& shared();

    // Every key with its default value ("DeviceIdentifier" has none: each root makes its own).
    static const Dictionary& defaults();
    // Whether a key holds a secret (a name ending in "Key", "Passphrase", "Password", "Secret" or "Token"),
    // whose value is never shown or logged.
    static bool isSecretKey(std::string_view key);

    // Binds the shared settings to a file. A missing file is written with the defaults; a damaged one is
    // moved aside ("Settings.plist.bad") and replaced. A root without a "DeviceIdentifier" gets one here.
    // False when the file cannot be written.
    static bool open(const std::string& path);
    // Unbinds: the shared settings hold the defaults again, in memory only.
    static void close();

    // The value of key (its default when not stored; null for an unknown key).
    Value value(std::string_view key) const;
    std::string string(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    // Sets a key and writes the file (when bound). False when the write fails.
    bool set(std::string key, Value v);
    // Sets a key for the rest of this run only: it reads before the stored value and is never written to
    // the file (the runner's --service). open() and close() forget such values.
    void setForThisRun(std::string key, Value v);
    // Every key with the value it reads as, defaults and values for this run included.
    Dictionary all() const;
    // The bound file, or empty.
    std::string path() const;

private:
    Settings();
    bool writeLocked() const RT_REQUIRES(m_mutex);

    mutable Mutex m_mutex;
    std::string m_path RT_GUARDED_BY(m_mutex);
    Dictionary m_values RT_GUARDED_BY(m_mutex);
    Dictionary m_runValues RT_GUARDED_BY(m_mutex);
};

} // namespace fnd
