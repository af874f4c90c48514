/*
 * Keeps one process-wide map of values, bound to a property list file, and asks a separate
 * provider function for keys the map lacks. open() loads the file and replaces the map, the
 * setters change memory and raise a dirty flag, and synchronize() writes the map out only when
 * that flag is up and a path is bound. The typed getters coerce whatever objectForKey() finds.
 * Map, path and flag share one mutex; the provider has a guard of its own, and runs with the
 * store's mutex released.
 */
#include "foundation/UserDefaults.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

namespace fnd {

namespace {

Guarded<std::function<Dictionary()>>& globalProvider()
{
    static Guarded<std::function<Dictionary()>> provider;
    return provider;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::open(const std::string& path)
{
    // Read before the mutex is taken, so that other threads can go on using the old store during
    // the disk access.
    Dictionary values = plist::readStoreFile(path).value_or(Dictionary {});
    UserDefaults& d = standard();
    LockGuard lock(d.m_mutex);
    d.m_path = path;
    d.m_values = std::move(values);
    d.m_dirty = false;
}

void UserDefaults::close()
{
    UserDefaults& d = standard();
    LockGuard lock(d.m_mutex);
    // With an empty path synchronize() reports success without writing, so changes worth keeping
    // must be synchronized before closing.
    d.m_path.clear();
    d.m_values.clear();
    d.m_dirty = false;
}

void UserDefaults::setGlobalDomain(std::function<Dictionary()> provider)
{
    globalProvider().withLocked([&](std::function<Dictionary()>& kept) { kept = std::move(provider); });
}

Value UserDefaults::objectForKey(std::string_view key) const
{
    {
        // The inner block releases the mutex before the provider is called, so a slow provider
        // does not hold up other threads and may itself read these defaults.
        LockGuard lock(m_mutex);
        if (auto it = m_values.find(key); it != m_values.end())
            return it->second;
    }
    // Called through a copy, so setGlobalDomain() can replace the provider while this call is
    // still running.
    const std::function<Dictionary()> provider = globalProvider().copy();
    if (!provider)
        return {};
    const Dictionary global = provider();
    auto it = global.find(key);
    return it == global.end() ? Value() : it->second;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    return objectForKey(key).textValue();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    return objectForKey(key).longLongValue();
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    return objectForKey(key).boolValue();
}

void UserDefaults::setObject(Value value, std::string key)
{
    // Handed over before the lock below, because removeObjectForKey() takes the same mutex itself.
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    LockGuard lock(m_mutex);
    // The same value again is no change: the next synchronize has nothing to write for it.
    if (auto it = m_values.find(key); it != m_values.end() && it->second == value)
        return;
    // The kind counts in the comparison above: true over a stored integer 1 is a change and gets
    // written.
    m_values.insert_or_assign(std::move(key), std::move(value));
    m_dirty = true;
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    LockGuard lock(m_mutex);
    if (auto it = m_values.find(key); it != m_values.end()) {
        m_values.erase(it);
        m_dirty = true;
    }
}

bool UserDefaults::synchronize()
{
    // Held through the write, so no change can slip in between saving the map and clearing the
    // flag.
    LockGuard lock(m_mutex);
    if (!m_dirty || m_path.empty())
        return true;
    files::createDirectories(files::folderOf(m_path));
    // A failed write leaves the flag raised, so the next call tries again.
    if (!plist::writeFile(m_path, Value(m_values), plist::WriteMode::Atomic))
        return false;
    m_dirty = false;
    return true;
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    LockGuard lock(m_mutex);
    return m_values;
}

std::string UserDefaults::path() const
{
    LockGuard lock(m_mutex);
    return m_path;
}

} // namespace fnd
