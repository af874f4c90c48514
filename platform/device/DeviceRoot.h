#pragma once

// dev::DeviceRoot: a host folder that stands for the phone's file system. The application keeps phone paths
// as text ("/User/Media/...", "/var/mobile/Library/...") and hostPath() is the one place that maps them
// under the root. Opening a folder that holds no root seeds it from resources/device-template and writes
// "Settings.plist" with its defaults; opening binds the settings, user defaults and keychain to the root.
//
// The application's home follows the phone: a system application (profile "SystemApplication") lives in
// the mobile user's home "/var/mobile", any other in "/var/mobile/Applications/<UUID>". Profile values are
// read live from the settings, except the layout, which is fixed when the root is opened. Open and close
// roots on the main thread while no other thread uses the current one.

#include "foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

class DeviceRoot {
public:
    // Opens dir (created when missing) as the current root; overrides are stored in its settings before the
    // layout is chosen. None when the folder cannot be made or seeded.
    static std::shared_ptr<DeviceRoot> open(const std::string& dir, const fnd::Dictionary& overrides = {});
    static DeviceRoot& current();
    static bool hasCurrent();
    // Forgets the current root and unbinds settings, user defaults and keychain.
    static void close();

    // Host path of the root (absolute, no trailing slash).
    const std::string& root() const { return m_root; }
    // Whether open() seeded this root from the template.
    bool wasCreated() const { return m_created; }

    // Maps a phone path to the host: "/User" is "/var/mobile", "/private/var" is "/var"; "." and ".." are
    // resolved as text and never leave the root. A relative path counts from "/".
    std::string hostPath(std::string_view phonePath) const;
    // The phone path of a host path inside the root; none outside it.
    std::optional<std::string> phonePath(std::string_view hostPath) const;
    // What fnd::files resolves paths with while this root is current: a path under the phone's top folders
    // ("/var", "/private", "/User", "/Library", "/System", "/Applications") goes under the root; a host path
    // inside the root and every other host path (temporary folders, the resources) stay as they are.
    std::string resolve(std::string_view path) const;

    // The application's folders, as phone paths.
    const std::string& homePath() const { return m_home; }
    std::string documentsPath() const { return m_home + "/Documents"; }
    std::string libraryPath() const { return m_home + "/Library"; }
    std::string cachesPath() const { return m_home + "/Library/Caches"; }
    std::string preferencesPath() const { return m_home + "/Library/Preferences"; }
    std::string temporaryPath() const { return m_home + "/tmp"; }
    // Where the application bundle is installed ("/Applications/<name>.app" for a system application).
    std::string bundlePath() const;

    // Host paths of the root's own files.
    std::string settingsFile() const { return m_root + "/Settings.plist"; }
    std::string userDefaultsFile() const;
    std::string keychainFile() const { return hostPath("/var/Keychains/keychain.plist"); }
    // A journal of recorded events ("urls" -> <root>/Records/urls.jsonl).
    std::string recordFile(std::string_view name) const;

    // The device profile (from the settings).
    std::string model() const;
    std::string systemVersion() const;
    std::string language() const;
    std::string mcc() const;
    std::string mnc() const;
    std::string phoneNumber() const;
    std::string imsi() const;
    bool systemApplication() const { return m_systemApplication; }
    std::string deviceIdentifier() const;
    std::vector<std::string> urlSchemes() const;
    // 0 none, 1 Wi-Fi, 2 cellular.
    int reachability() const;

private:
    DeviceRoot() = default;
    // The host path of normalised phone path components.
    std::string hostPathOf(std::vector<std::string> parts) const;
    // Whether a normalised host path is the root or lies below it.
    bool withinRoot(const std::string& normal) const;
    bool seed();
    bool prepareHome();

    std::string m_root;
    std::string m_home;
    bool m_created {false};
    bool m_systemApplication {true};
};

} // namespace dev
