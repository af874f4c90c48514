/*
 * Turns a host folder into the file system and profile of a phone, and binds the process-wide
 * services to it. open() prepares the folder, opens the settings, picks the application's home,
 * then opens user defaults and keychain and installs the path mapper, in that order because each
 * step reads what the one before set up. Path mapping works purely on text: a path is split into
 * components, aliases are rewritten and the result is joined under m_root. One shared pointer
 * holds the current root, and close() undoes the bindings.
 */
#include "device/DeviceRoot.h"

#include "foundation/Bundle.h"
#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/Keychain.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dev {

namespace {

std::shared_ptr<DeviceRoot>& currentRoot()
{
    static std::shared_ptr<DeviceRoot> root;
    return root;
}

// Splits a path into components with "." dropped and ".." taken back, never above the top.
std::vector<std::string> components(std::string_view path)
{
    // For example "/a/../../b" gives "a", then nothing, still nothing, then "b". The loop runs
    // while i <= size, so a last component without a trailing slash is taken too; empty pieces
    // from doubled slashes are dropped.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        i = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string path;
    for (const auto& part : parts)
        path += "/" + part;
    return path.empty() ? "/" : path;
}

bool makeFolder(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // The check on the result decides, not the error from the creation, so a folder that already
    // exists counts as success and a plain file of that name as failure.
    return fs::is_directory(path, ec);
}

// The application bundle's name on the device ("<executable>.app").
std::string bundleName()
{
    std::string name = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleExecutable").stringValue();
    return (name.empty() ? std::string("Application") : name) + ".app";
}

} // namespace

std::shared_ptr<DeviceRoot> DeviceRoot::open(const std::string& dir, const fnd::Dictionary& overrides)
{
    if (dir.empty())
        return nullptr;
    std::error_code ec;
    // lexically_normal() keeps a trailing slash, which the loop below strips; withinRoot() and
    // phonePath() compare against m_root by length and rely on its absence.
    std::string root = fs::absolute(dir, ec).lexically_normal().string();
    if (ec)
        return nullptr;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (!makeFolder(root))
        return nullptr;

    // Bad folders are rejected above while the previous root is still current. From here on a
    // failure leaves no current root at all.
    close();
    std::shared_ptr<DeviceRoot> device(new DeviceRoot);
    device->m_root = root;
    // Settings.plist marks a folder as a root. This must be asked before the settings are opened,
    // and it decides whether seed() runs.
    device->m_created = !fs::exists(device->settingsFile(), ec);
    if (device->m_created && !device->seed())
        return nullptr;
    if (!fnd::Settings::open(device->settingsFile()))
        return nullptr;
    // Overrides go in before "SystemApplication" is read, so they can choose the layout for this
    // very open.
    for (const auto& [key, value] : overrides)
        fnd::Settings::shared().set(key, value);
    device->m_systemApplication = fnd::Settings::shared().boolean("SystemApplication");
    if (!device->prepareHome()) {
        fnd::Settings::close();
        return nullptr;
    }

    // The preferences path lies in m_home, so this has to wait for prepareHome().
    fnd::UserDefaults::open(device->userDefaultsFile());
    // The function reads the settings when called instead of capturing values, so a later change
    // of language or number shows in its next result.
    fnd::UserDefaults::setGlobalDomain([] {
        const fnd::Settings& settings = fnd::Settings::shared();
        return fnd::Dictionary {
            {"AppleLanguages", fnd::Value::array({settings.string("Language")})},
            {"SBFormattedPhoneNumber", settings.string("PhoneNumber")},
        };
    });
    fnd::Keychain::open(device->keychainFile());
    fnd::Bundle::main().loadLocalizationTable(device->language());
    currentRoot() = device;
    // The mapper keeps its root alive so that a worker thread resolving a path during close() is safe.
    std::shared_ptr<const DeviceRoot> mapped = device;
    fnd::files::setPathMapper([mapped](std::string_view path) { return mapped->resolve(path); });
    return device;
}

DeviceRoot& DeviceRoot::current()
{
    if (!currentRoot()) {
        std::fputs("dev::DeviceRoot::current() called before a device root was opened\n", stderr);
        std::abort();
    }
    return *currentRoot();
}

bool DeviceRoot::hasCurrent()
{
    return currentRoot() != nullptr;
}

void DeviceRoot::close()
{
    if (!currentRoot())
        return;
    // Path mapping stops first. The DeviceRoot itself may outlive this call through the pointer
    // open() returned, but its services are unbound below.
    fnd::files::setPathMapper({});
    currentRoot().reset();
    fnd::UserDefaults::setGlobalDomain({});
    fnd::UserDefaults::close();
    fnd::Keychain::close();
    fnd::Settings::close();
    fnd::Bundle::main().setLocalizationTable(std::nullopt);
}

std::string DeviceRoot::hostPath(std::string_view phonePath) const
{
    return hostPathOf(components(phonePath));
}

std::string DeviceRoot::resolve(std::string_view path) const
{
    // Split once: this runs for every file operation.
    static constexpr std::string_view tops[]
        = {"var", "private", "User", "Library", "System", "Applications"};
    // A relative path such as "var/mobile/x" is matched by its first component as well. "/" and
    // the empty path have no components and come back unchanged, whereas hostPath() turns them
    // into the root.
    std::vector<std::string> parts = components(path);
    if (parts.empty() || std::find(std::begin(tops), std::end(tops), parts[0]) == std::end(tops))
        return std::string(path);
    // Needed when the root itself lies under a name in the list: with root "/var/tmp/dev", the
    // path "/var/tmp/dev/a" would otherwise map a second time to "/var/tmp/dev/var/tmp/dev/a".
    if (path.front() == '/' && withinRoot(joined(parts)))
        return std::string(path);
    return hostPathOf(std::move(parts));
}

std::optional<std::string> DeviceRoot::phonePath(std::string_view hostPath) const
{
    if (hostPath.empty() || hostPath.front() != '/')
        return std::nullopt;
    // Normalising first keeps a path like "<root>/../x" from passing as inside. With root
    // "/tmp/dev", "/tmp/dev/var/a" gives "/var/a"; aliases are not folded, so "/tmp/dev/User/a"
    // gives "/User/a".
    const std::string normal = joined(components(hostPath));
    if (normal == m_root)
        return std::string("/");
    if (withinRoot(normal))
        return normal.substr(m_root.size());
    return std::nullopt;
}

std::string DeviceRoot::bundlePath() const
{
    return m_systemApplication ? "/Applications/" + bundleName() : m_home + "/" + bundleName();
}

std::string DeviceRoot::userDefaultsFile() const
{
    std::string identifier = fnd::Bundle::main().identifier();
    if (identifier.empty())
        identifier = "application";
    return hostPath(preferencesPath() + "/" + identifier + ".plist");
}

std::string DeviceRoot::recordFile(std::string_view name) const
{
    return m_root + "/Records/" + std::string(name) + ".jsonl";
}

// This and the other profile getters read the shared settings, not the object, so a pointer kept
// from an earlier root reports the profile of the root that is open now.
std::string DeviceRoot::model() const
{
    return fnd::Settings::shared().string("Model");
}

std::string DeviceRoot::systemVersion() const
{
    return fnd::Settings::shared().string("SystemVersion");
}

std::string DeviceRoot::language() const
{
    return fnd::Settings::shared().string("Language");
}

std::string DeviceRoot::mcc() const
{
    return fnd::Settings::shared().string("MCC");
}

std::string DeviceRoot::mnc() const
{
    return fnd::Settings::shared().string("MNC");
}

std::string DeviceRoot::phoneNumber() const
{
    return fnd::Settings::shared().string("PhoneNumber");
}

std::string DeviceRoot::imsi() const
{
    return fnd::Settings::shared().string("IMSI");
}

std::string DeviceRoot::deviceIdentifier() const
{
    return fnd::Settings::shared().string("DeviceIdentifier");
}

std::vector<std::string> DeviceRoot::urlSchemes() const
{
    // Entries that hold no text are skipped, and a setting that is no array gives an empty list.
    std::vector<std::string> schemes;
    const fnd::Value list = fnd::Settings::shared().value("URLSchemes");
    for (std::size_t i = 0; i < list.size() && list.isArray(); ++i)
        if (auto text = list[i].textValue())
            schemes.push_back(*text);
    return schemes;
}

int DeviceRoot::reachability() const
{
    return static_cast<int>(fnd::Settings::shared().integer("Reachability"));
}

std::string DeviceRoot::hostPathOf(std::vector<std::string> parts) const
{
    // "/User/Media" becomes "/var/mobile/Media" by replacing one component and inserting another;
    // "/private/var/x" loses "private". Other paths under "/private" keep it.
    if (!parts.empty() && parts[0] == "User") {
        parts[0] = "mobile";
        parts.insert(parts.begin(), "var");
    } else if (parts.size() >= 2 && parts[0] == "private" && parts[1] == "var") {
        parts.erase(parts.begin());
    }
    return parts.empty() ? m_root : m_root + joined(parts);
}

bool DeviceRoot::withinRoot(const std::string& normal) const
{
    // The character after the prefix must be a slash, or "/tmp/dev2" would count as inside
    // "/tmp/dev".
    return normal.compare(0, m_root.size(), m_root) == 0
        && (normal.size() == m_root.size() || normal[m_root.size()] == '/');
}

bool DeviceRoot::seed()
{
    const std::string source = fnd::Bundle::main().resourcePath("device-template");
    if (source.empty())
        return false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The whole relative path is compared, so just the README.md at the template's top is left
        // out; one in a subfolder is copied.
        const fs::path relative = it->path().lexically_relative(source);
        if (relative == "README.md")
            continue;
        const fs::path target = fs::path(m_root) / relative;
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
        } else if (it->is_regular_file(ec)) {
            fs::create_directories(target.parent_path(), ec);
            // Files already in the folder win over the template's, so seeding a folder with
            // content overwrites nothing.
            fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
        }
        if (ec)
            return false;
    }
    // Catches a failure to open the template or to advance the iterator, which ends the loop
    // without reaching the check inside it.
    if (ec)
        return false;
    // Folders every phone has, also where the template holds nothing in them.
    for (const char* folder :
        {"/var/mobile/Media/iTunes_Control/Ringtones", "/var/mobile/Library/Preferences",
            "/var/mobile/Applications", "/var/Keychains", "/Applications", "/Records"})
        if (!makeFolder(m_root + folder))
            return false;
    // The link target is relative, so it stays valid when the root is moved. symlink_status() does
    // not follow links, so a dangling "User" link counts as present and is kept.
    const fs::path user = fs::path(m_root) / "User";
    if (!fs::exists(fs::symlink_status(user, ec)))
        fs::create_directory_symlink("var/mobile", user, ec);
    return !ec;
}

bool DeviceRoot::prepareHome()
{
    if (m_systemApplication) {
        m_home = "/var/mobile";
    } else {
        const std::string applications = hostPath("/var/mobile/Applications");
        std::vector<std::string> homes;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(applications, ec))
            if (entry.is_directory(ec))
                homes.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting makes each open pick the same home when several
        // exist. With none, a new UUID names the home, and the folders made below let the next
        // open find it again.
        std::sort(homes.begin(), homes.end());
        m_home = "/var/mobile/Applications/" + (homes.empty() ? fnd::uuidString() : homes.front());
    }
    // These paths are built from m_home and m_systemApplication, so both must be set by now.
    for (const std::string& folder :
        {documentsPath(), cachesPath(), preferencesPath(), temporaryPath(), bundlePath()})
        if (!makeFolder(hostPath(folder)))
            return false;
    return true;
}

} // namespace dev
