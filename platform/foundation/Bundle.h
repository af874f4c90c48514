#pragma once

// fnd::Bundle: the application's bundle on the host, i.e. the resources/ folder with its Info plist, the
// pictures and the optional localization table. The folder comes from the environment (RT_RESOURCES) so
// that an installed runner finds its files, else from the source tree this was built from.
//
// L("中文") is the localization helper: the Chinese text is both the key and the default, so the text
// itself shows unless a table (resources/<Language>.lproj/Localizable.plist, a dictionary) replaces it.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class Bundle {
public:
    static Bundle& main();

    // The resources folder (host path, no trailing slash).
    const std::string& resourcesPath() const { return m_resources; }
    // Host path of a resource ("Info.plist", "images/x.png"); empty when there is no such file or folder.
    std::string resourcePath(std::string_view name) const;

    // A key of the Info plist (null when the plist cannot be read).
    Value objectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleVersion".
    std::string version() const;
    // "CFBundleIdentifier".
    std::string identifier() const;

    // The table's text for key, or key itself.
    std::string localizedString(std::string_view key) const;
    // Replaces the localization table (none: no table, every text shows as itself). Tests use this.
    void setLocalizationTable(std::optional<Dictionary> table);
    // Loads the table of a language from the resources folder, or clears it when there is none.
    void loadLocalizationTable(std::string_view language);

private:
    Bundle();

    std::string m_resources;
    Value m_info;
    mutable Mutex m_mutex;
    std::optional<Dictionary> m_table RT_GUARDED_BY(m_mutex);
};

// Localized user text; the key is the Chinese text.
std::string L(std::string_view chinese);

} // namespace fnd
