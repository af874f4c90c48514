/*
 * Finds the resources folder once, reads its Info plist, and answers lookups of files, plist keys
 * and localized text from them. The single Bundle made by main() fixes the folder and the plist in
 * its constructor, so those are read without a lock. The localization table can change later and
 * is guarded by m_mutex; L goes through the shared instance to reach it.
 */
#include "foundation/Bundle.h"

#include "foundation/Files.h"
#include "foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>

namespace fnd {

namespace {

std::string defaultResourcesPath()
{
    // A variable that is set but empty counts as unset. Trailing slashes go because names are
    // joined with "/" later.
    if (const char* env = std::getenv("RT_RESOURCES"); env && *env) {
        std::string path = env;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
#ifdef RT_DEFAULT_RESOURCES
    return RT_DEFAULT_RESOURCES;
#else
    // This file lies in <source>/platform/foundation.
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources").string();
#endif
}

bool isSafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Only a whole ".." component is refused, so "a..b" passes.
    for (const auto& part : std::filesystem::path(name))
        if (part == "..")
            return false;
    return true;
}

} // namespace

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle()
    : m_resources(defaultResourcesPath())
{
    if (auto info = plist::readFile(m_resources + "/Info.plist"); info && info->isDictionary())
        m_info = std::move(*info);
}

std::string Bundle::resourcePath(std::string_view name) const
{
    if (!isSafeName(name))
        return {};
    std::string path = m_resources + "/" + std::string(name);
    return files::exists(path) ? path : std::string();
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return m_info[key];
}

std::string Bundle::version() const
{
    return m_info["CFBundleVersion"].stringValue();
}

std::string Bundle::identifier() const
{
    return m_info["CFBundleIdentifier"].stringValue();
}

std::string Bundle::localizedString(std::string_view key) const
{
    LockGuard lock(m_mutex);
    if (m_table) {
        // An entry that is not a string is treated like a missing one.
        if (auto it = m_table->find(key); it != m_table->end() && it->second.isString())
            return it->second.string();
    }
    return std::string(key);
}

void Bundle::setLocalizationTable(std::optional<Dictionary> table)
{
    LockGuard lock(m_mutex);
    m_table = std::move(table);
}

void Bundle::loadLocalizationTable(std::string_view language)
{
    std::optional<Dictionary> table;
    const std::string name = std::string(language) + ".lproj/Localizable.plist";
    // An empty language would otherwise look in ".lproj". The file is read before the lock is
    // taken, and a failed read still replaces the old table with none.
    if (const std::string path = resourcePath(name); !language.empty() && !path.empty()) {
        if (auto value = plist::readFile(path); value && value->isDictionary())
            table = value->dictionary();
    }
    setLocalizationTable(std::move(table));
}

std::string L(std::string_view chinese)
{
    return Bundle::main().localizedString(chinese);
}

} // namespace fnd
