/*
 * Keeps secrets in memory as a dictionary of services, each holding a dictionary of accounts, and
 * mirrors it to one property list file. open() loads the file and sets the path that later changes
 * are written to; close() forgets both. A change is made on a copy, written out, and only then
 * moved into memory, so a failed write leaves the items as they were. One mutex guards path and
 * items together.
 */
#include "foundation/Keychain.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include <sys/stat.h>

namespace fnd {

Keychain& Keychain::shared()
{
    static Keychain keychain;
    return keychain;
}

void Keychain::open(const std::string& path)
{
    Dictionary items;
    // An existing file is narrowed to owner read and write, whatever mode it had.
    if (auto stored = plist::readStoreFile(path)) {
        items = std::move(*stored);
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    }
    Keychain& k = shared();
    // Path and items change under one lock, so no caller can write one store's items to another's
    // path.
    LockGuard lock(k.m_mutex);
    k.m_path = path;
    k.m_items = std::move(items);
}

void Keychain::close()
{
    Keychain& k = shared();
    LockGuard lock(k.m_mutex);
    k.m_path.clear();
    k.m_items.clear();
}

bool Keychain::setData(std::string_view service, std::string_view account, const Data& data)
{
    LockGuard lock(m_mutex);
    Dictionary items = m_items;
    Value& accounts = items[std::string(service)];
    accounts.set(std::string(account), Value(data));
    if (!writeLocked(items))
        return false;
    m_items = std::move(items);
    return true;
}

bool Keychain::setText(std::string_view service, std::string_view account, std::string_view text)
{
    // Takes no lock here, because setData() does.
    return setData(service, account, Data(text.begin(), text.end()));
}

std::optional<Data> Keychain::data(std::string_view service, std::string_view account) const
{
    LockGuard lock(m_mutex);
    auto it = m_items.find(service);
    if (it == m_items.end())
        return std::nullopt;
    const Value& item = it->second[account];
    if (item.isData())
        return item.data();
    // An item stored as a string is given as its bytes, so both kinds read alike.
    if (item.isString())
        return Data(item.string().begin(), item.string().end());
    return std::nullopt;
}

std::optional<std::string> Keychain::text(std::string_view service, std::string_view account) const
{
    auto bytes = data(service, account);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Keychain::remove(std::string_view service, std::string_view account)
{
    LockGuard lock(m_mutex);
    auto it = m_items.find(service);
    // Removing what is not there returns false without writing the file.
    if (it == m_items.end() || !it->second.has(account))
        return false;
    Dictionary items = m_items;
    Value& accounts = items[std::string(service)];
    accounts.remove(account);
    // A service goes with its last account, so no empty entry stays in the file.
    if (accounts.size() == 0)
        items.erase(std::string(service));
    if (!writeLocked(items))
        return false;
    m_items = std::move(items);
    return true;
}

std::vector<std::string> Keychain::accounts(std::string_view service) const
{
    LockGuard lock(m_mutex);
    std::vector<std::string> names;
    if (auto it = m_items.find(service); it != m_items.end() && it->second.isDictionary())
        for (const auto& [account, item] : it->second.dictionary())
            names.push_back(account);
    return names;
}

std::string Keychain::path() const
{
    LockGuard lock(m_mutex);
    return m_path;
}

// The caller must hold the mutex. Without an open path there is nothing to write and the change
// lives in memory only, which counts as success.
bool Keychain::writeLocked(const Dictionary& items) const
{
    if (m_path.empty())
        return true;
    files::createDirectories(files::folderOf(m_path));
    return files::writeAtomically(m_path, plist::toXml(Value(items)), files::Permissions::OwnerOnly);
}

} // namespace fnd
