/*
 * Keeps the process-wide settings in two layers: stored values, which begin as the built-in
 * defaults and are overlaid by the property list read at open, and values for this run, which a
 * read consults first. Typed reads convert the copy that value() takes under the mutex, so
 * conversion happens after the lock is released. A set changes the stored layer and, while a path
 * is bound, rewrites the whole file before releasing the mutex. Until open() binds a path,
 * everything works in memory.
 */
#include "foundation/Settings.h"

#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"

namespace fnd {

Settings& Settings::shared()
{
    // Built on the first call; the language makes that initialisation thread-safe, so no extra
    // lock is needed here.
    static Settings settings;
    return settings;
}

Settings::Settings()
    : m_values(defaults())
{
}

const Dictionary& Settings::defaults()
{
    static const Dictionary values {
        {"ServiceAddress", "http://127.0.0.1:8808"},
        {"ApplicationID", "13"},
        {"RequestHashKey", "vq8Lr2Tn"},
        {"PasswordPassphrase", "Mq4zT8wLp"},
        {"Model", "iPhone"},
        {"SystemVersion", "4.3.3"},
        {"Language", "zh-Hans"},
        {"MCC", "460"},
        {"MNC", "00"},
        {"PhoneNumber", "13800000000"},
        {"IMSI", "460001234567890"},
        {"SystemApplication", true},
        {"URLSchemes", Value::array({"http", "https", "cydia"})},
        {"Reachability", 1},
        {"ReachabilityHost", "www.example.com"},
        {"MicrophoneSource", "tone:440:-12"},
        {"ShellAvailable", false},
        {"AnalyticsAccount", "VQ-1001-1"},
        {"DistributionID", "velquin-dist"},
        {"FacebookAppID", "100000000000001"},
        // The sign-in providers (their stand-ins read the same values from resources/providers).
        {"WeiboAddress", "http://127.0.0.1:8810"},
        {"WeiboConsumerKey", "318457602"},
        {"WeiboConsumerSecret", "6ee8e42d9bc6c3fc05fa6f996ccc578d"},
        {"WeiboMailDomain", "weibo.example.com"},
        {"GoogleAccountsAddress", "http://127.0.0.1:8811"},
        {"GoogleAPIAddress", "http://127.0.0.1:8811"},
        {"GoogleClientID", "801624357702-ringtone.apps.example.com"},
        {"GoogleClientSecret", "Xq7vK2mPz9LwR4tY8nB3cD6f"},
        {"GoogleScope", "profile"},
        {"GoogleRedirectAddress", "http://127.0.0.1"},
    };
    return values;
}

bool Settings::isSecretKey(std::string_view key)
{
    // The match is case-sensitive and only at the end: "RequestHashKey" matches through "Key",
    // while "GoogleClientID" matches nothing.
    for (const std::string_view suffix : {"Key", "Passphrase", "Password", "Secret", "Token"})
        if (key.ends_with(suffix))
            return true;
    return false;
}

bool Settings::open(const std::string& path)
{
    Settings& s = shared();
    LockGuard lock(s.m_mutex);
    s.m_path = path;
    s.m_values = defaults();
    s.m_runValues.clear();
    // Stays true unless the file could be read, so a new or replaced file is written even when
    // nothing else changes.
    bool write = true;
    if (auto stored = plist::readStoreFile(path)) {
        // Stored entries replace defaults one by one. Keys the file lacks keep their default, and
        // keys unknown to defaults() are kept and written back by the next write.
        for (auto& [key, value] : *stored)
            s.m_values.insert_or_assign(key, std::move(value));
        write = false;
    }
    // An empty identifier counts as missing. The new one forces a write, or the next open would
    // generate a different one.
    if (auto it = s.m_values.find("DeviceIdentifier");
        it == s.m_values.end() || it->second.stringValue().empty()) {
        s.m_values.insert_or_assign("DeviceIdentifier", uuidString());
        write = true;
    }
    return !write || s.writeLocked();
}

void Settings::close()
{
    Settings& s = shared();
    LockGuard lock(s.m_mutex);
    s.m_path.clear();
    s.m_values = defaults();
    s.m_runValues.clear();
}

Value Settings::value(std::string_view key) const
{
    LockGuard lock(m_mutex);
    // A value for this run hides the stored one, even one set later: after setForThisRun(k, a) and
    // set(k, b), a read of k still gives a.
    if (auto it = m_runValues.find(key); it != m_runValues.end())
        return it->second;
    auto it = m_values.find(key);
    return it == m_values.end() ? Value() : it->second;
}

std::string Settings::string(std::string_view key) const
{
    return value(key).stringValue();
}

std::int64_t Settings::integer(std::string_view key) const
{
    return value(key).longLongValue();
}

bool Settings::boolean(std::string_view key) const
{
    return value(key).boolValue();
}

bool Settings::set(std::string key, Value v)
{
    LockGuard lock(m_mutex);
    // The table is updated before the write, so when the write fails the new value still reads
    // back in memory.
    m_values.insert_or_assign(std::move(key), std::move(v));
    return m_path.empty() || writeLocked();
}

void Settings::setForThisRun(std::string key, Value v)
{
    LockGuard lock(m_mutex);
    m_runValues.insert_or_assign(std::move(key), std::move(v));
}

Dictionary Settings::all() const
{
    LockGuard lock(m_mutex);
    Dictionary values = m_values;
    for (const auto& [key, value] : m_runValues)
        values.insert_or_assign(key, value);
    return values;
}

std::string Settings::path() const
{
    LockGuard lock(m_mutex);
    return m_path;
}

// Writes the complete stored table, defaults included. Once a file exists it therefore pins those
// values, and a default changed in the code no longer affects that root.
bool Settings::writeLocked() const
{
    // Owner-only: the file holds the shared keys.
    return files::writeAtomically(m_path, plist::toXml(Value(m_values)), files::Permissions::OwnerOnly);
}

} // namespace fnd
