#include "model/Global.h"

#include "common/NetworkHooks.h"
#include "common/RootHooks.h"
#include "crypto/Encryption.h"
#include "device/DeviceRoot.h"
#include "device/Recorders.h"
#include "device/Telephony.h"
#include "foundation/Bundle.h"
#include "foundation/Crypto.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/ResetRegistry.h"
#include "foundation/Settings.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "model/RecordFields.h"
#include "model/UserInfo.h"

#include <minizip/unzip.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { Global::resetForTests(); }};

namespace fs = std::filesystem;

Global::State Global::s;

namespace {

constexpr std::string_view kCachesFolderName = "MirdalSetupF_Caches";
constexpr std::string_view kMobileLibrary = "/var/mobile/Library";
constexpr std::string_view kGlobalFile = "Global.json";
constexpr std::string_view kWeiboPrefix = "新浪微博";

std::string libraryFolder()
{
    if (Global::hasChangePath())
        return std::string(kMobileLibrary);
    return dev::DeviceRoot::current().libraryPath();
}

void storeDefault(std::string key, fnd::Value value)
{
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(std::move(value), std::move(key));
    defaults.synchronize();
}

// --- Unpacking -------------------------------------------------------------------------------------------

// A name that stays inside the folder it is unpacked into: relative, no "..", no NUL.
bool isSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Archives made on Unix-like hosts keep the file type in the upper half of the external attributes.
bool isLinkEntry(const unz_file_info64& info)
{
    const unsigned long madeBy = (info.version >> 8) & 0xff;
    if (madeBy != 3 && madeBy != 19)
        return false;
    const unsigned long mode = (info.external_fa >> 16) & 0xffff;
    return (mode & S_IFMT) == S_IFLNK;
}

bool extractCurrentEntry(unzFile zip, const std::string& target)
{
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec)
        return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0)
            break;
        if (got < 0) {
            ok = false;
            break;
        }
        std::size_t written = 0;
        while (ok && written < static_cast<std::size_t>(got)) {
            const ssize_t n = ::write(fd, buffer.data() + written, static_cast<std::size_t>(got) - written);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                written += static_cast<std::size_t>(n);
        }
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    // Also checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}

bool extractAll(unzFile zip, const std::string& folder)
{
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(
                zip, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            return false;
        if (std::strlen(name.c_str()) != name.size() || !isSafeEntryName(name) || isLinkEntry(info))
            return false;
        const std::string target = folder + "/" + name;
        if (name.back() == '/') {
            std::error_code ec;
            fs::create_directories(target, ec);
            if (ec)
                return false;
        } else if (!extractCurrentEntry(zip, target)) {
            return false;
        }
        status = unzGoToNextFile(zip);
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

// A new empty folder next to path ("<parent>/.<name>.<tag>-XXXXXX"), or "" when none can be made.
std::string makeSiblingFolder(const fs::path& path, std::string_view tag)
{
    std::string pattern
        = (path.parent_path() / ("." + path.filename().string() + "." + std::string(tag) + "-XXXXXX"))
              .string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Puts fresh in the place of target; an existing target is moved aside first and brought back on failure.
bool replaceFolder(const std::string& fresh, const fs::path& target)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) {
        fs::rename(fresh, target, ec);
        return !ec;
    }
    if (!fs::is_directory(fs::symlink_status(target, ec)))
        return false;
    const std::string old = makeSiblingFolder(target, "old");
    if (old.empty())
        return false;
    fs::rename(target, old, ec);
    if (ec) {
        fs::remove(old, ec);
        return false;
    }
    fs::rename(fresh, target, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, target, back);
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}

} // namespace

// --- Hand-over and messages ------------------------------------------------------------------------------

std::string Global::getCurrentSetupCategoryName()
{
    switch (s.setupCategory) {
    case 1:
        return fnd::L("来电铃声");
    case 2:
        return fnd::L("短信铃声");
    case 3:
        return fnd::L("彩铃");
    default:
        return {};
    }
}

void Global::setMessageUnreadCount(std::int32_t count)
{
    s.messageUnreadCount = std::max<std::int32_t>(count, 0);
    RootHooks::shared().doSetMsgCount(count);
    RootHooks::shared().setApplicationIconBadgeNumber(0);
}

std::string Global::getMessageDate()
{
    if (!s.messageDate)
        s.messageDate = getCurrentTimeSince1970();
    return *s.messageDate;
}

void Global::setMessageDate(std::optional<std::string> date)
{
    if (date)
        s.messageDate = std::move(date);
}

std::string Global::getMessageDatePublic()
{
    if (!s.messageDatePublic)
        s.messageDatePublic = getCurrentTimeSince1970();
    return *s.messageDatePublic;
}

void Global::setMessageDatePublic(std::optional<std::string> date)
{
    if (date)
        s.messageDatePublic = std::move(date);
}

// --- Sign-in ---------------------------------------------------------------------------------------------

bool Global::setLogin(std::optional<std::string> name, std::optional<std::string> puid,
    std::optional<std::string> pwd, bool rem)
{
    // 1. The ids are given up first.
    s.pUid.reset();
    s.checkInUid.reset();
    // 2. The name; an earlier account name is kept, unless it was a Weibo one.
    if (name) {
        if (s.loginName && !s.loginName->starts_with(kWeiboPrefix))
            s.beforeName = s.loginName;
        s.loginName = std::move(name);
    } else {
        s.loginName.reset();
    }
    // 3. Signing out brings the earlier account name back.
    if (puid) {
        s.pUid = puid;
        s.checkInUid = std::move(puid);
    } else {
        s.loginName = s.beforeName;
    }
    // 4. Only the encrypted form is kept; a password the cipher cannot hold is not kept at all.
    bool kept = true;
    s.encryptedPassword.reset();
    if (pwd) {
        s.encryptedPassword = checkedEncryption(*pwd);
        kept = s.encryptedPassword.has_value();
    }
    // 5.
    s.remLogin = rem;
    return kept;
}

std::optional<std::string> Global::password()
{
    if (!s.encryptedPassword)
        return std::nullopt;
    return checkedDecryption(*s.encryptedPassword);
}

std::string Global::getPUIDWithCheckIn()
{
    if (!s.checkInUid || s.checkInUid->empty())
        return "0";
    return *s.checkInUid;
}

std::int32_t Global::getCurrentPUID()
{
    if (!s.userInfo || !s.userInfo->uid() || s.userInfo->uid()->empty())
        return 0;
    return fnd::intValue(*s.userInfo->uid());
}

// --- Storage ---------------------------------------------------------------------------------------------

bool Global::saveToDisk()
{
    s.remLogin = true;
    const std::string folder = localRecordsPath();
    if (!fnd::files::createDirectories(folder))
        return false;
    fnd::Value dict {fnd::Dictionary {}};
    record::putText(dict, "UserName", s.loginName);
    record::putText(dict, "PUid", s.pUid);
    record::putText(dict, "PPwd", s.encryptedPassword);
    record::putText(dict, "MessageDate", s.messageDate);
    record::putText(dict, "MessageDatePublic", s.messageDatePublic);
    dict.set("OnlyUserOnWifi", NetworkHooks::getOnlyUserOnWifi() ? "true" : "false");
    record::putText(dict, "beforeName", s.beforeName);
    // The file holds the account and its (encrypted) password: whole or not at all, owner only.
    return fnd::files::writeAtomically(
        folder + "/" + std::string(kGlobalFile), fnd::plist::toXml(dict), fnd::files::Permissions::OwnerOnly);
}

void Global::loadByDisk()
{
    // A damaged file is kept aside and the state starts empty.
    auto read = fnd::plist::readStoreFile(localRecordsPath() + "/" + std::string(kGlobalFile));
    const fnd::Value stored(std::move(read).value_or(fnd::Dictionary {}));
    s.messageDate = record::text(stored, "MessageDate");
    s.messageDatePublic = record::text(stored, "MessageDatePublic");
    s.beforeName = record::text(stored, "beforeName");
    s.loginName = record::text(stored, "UserName");
    s.encryptedPassword = record::text(stored, "PPwd");
    s.checkInUid = record::text(stored, "PUid");
    NetworkHooks::setOnlyUserOnWifi(stored["OnlyUserOnWifi"].stringValue() == "true");
}

std::string Global::getIFile()
{
    fnd::files::createDirectories(localRecordsPath());
    return dev::DeviceRoot::current().cachesPath();
}

std::string Global::getPathWithLibrary(std::string_view component)
{
    return libraryFolder() + "/" + std::string(component);
}

std::string Global::getDocumentFile()
{
    const std::string folder = s.hasChangePath
        ? std::string(kMobileLibrary) + "/" + std::string(kCachesFolderName)
        : dev::DeviceRoot::current().documentsPath() + "/" + std::string(kCachesFolderName);
    fnd::files::createDirectories(folder + "/Record");
    return folder;
}

std::string Global::localRecordsPath()
{
    return getPathWithLibrary(kCachesFolderName) + "/Local";
}

bool Global::fileIsExists(const std::string& path)
{
    return fnd::files::exists(path);
}

std::int64_t Global::fileSize(const std::string& folder)
{
    const std::string base = fnd::files::isAbsolute(folder) ? folder : getIFile() + "/" + folder;
    std::int64_t total = 0;
    for (const std::string& name : fnd::files::list(base)) {
        const auto attributes = fnd::files::attributes(base + "/" + name);
        if (attributes && attributes->kind == fnd::files::Attributes::Kind::RegularFile)
            total += static_cast<std::int64_t>(attributes->size);
    }
    return total;
}

std::int32_t Global::appID()
{
    return static_cast<std::int32_t>(fnd::Settings::shared().integer("ApplicationID"));
}

// --- Check-in --------------------------------------------------------------------------------------------

void Global::saveCheckinSuccessed()
{
    storeDefault("CheckinSuccessed_mirdal", fnd::Value("1"));
}

bool Global::isCheckinSuccessed()
{
    return fnd::UserDefaults::standard().integerForKey("CheckinSuccessed_mirdal") == 1;
}

void Global::saveCheckDate(std::optional<std::string> date)
{
    if (date)
        storeDefault("msgSucessTime", fnd::Value(std::move(*date)));
    else
        storeDefault("checkin_terminate", fnd::Value(getCurrentTime()));
}

std::optional<std::string> Global::getLastCheckData(bool terminate)
{
    return fnd::UserDefaults::standard().stringForKey(terminate ? "checkin_terminate" : "msgSucessTime");
}

bool Global::hasShowNewFeatures()
{
    const auto shown = fnd::UserDefaults::standard().stringForKey("_last_cur_version");
    return !shown || *shown != fnd::Bundle::main().version();
}

// --- Times -----------------------------------------------------------------------------------------------

std::string Global::getCurrentTimeSince1970()
{
    return fnd::millisecondText(fnd::nowSince1970());
}

std::string Global::getCurrentTime()
{
    return fnd::formatDate(fnd::nowSince1970(), "yyyy-MM-dd HH:mm:ss");
}

std::string Global::getCurrentTimeStr()
{
    return fnd::formatDate(fnd::nowSince1970(), "yyyyMMddHHmmss");
}

std::string Global::getTimeWithSecs(double secondsSince1970)
{
    return fnd::formatDate(secondsSince1970, "yyyy-MM-dd");
}

std::string Global::getTimeStrWithDate(fnd::Date date, std::string_view format)
{
    return fnd::formatDate(date.secondsSince1970, format);
}

// --- The device ------------------------------------------------------------------------------------------

std::string Global::getDeviceIdentifier()
{
    return dev::DeviceRoot::current().deviceIdentifier();
}

std::string Global::GetUUID()
{
    return fnd::uuidString();
}

std::string Global::createUUID()
{
    return fnd::uuidString();
}

std::string Global::getUUID()
{
    if (auto kept = fnd::UserDefaults::standard().stringForKey("Velquin_UUID_VAL"); kept && !kept->empty())
        return *kept;
    std::string made = fnd::uuidString();
    storeDefault("Velquin_UUID_VAL", fnd::Value(made));
    return made;
}

bool Global::isIPhone()
{
    return dev::DeviceRoot::current().model() == "iPhone";
}

bool Global::isPXL()
{
    return dev::DeviceRoot::current().bundlePath().starts_with(std::string(kMobileLibrary) + "/");
}

std::int32_t Global::getCarrier()
{
    if (dev::Telephony::mobileCountryCode() != "460")
        return 4;
    const std::string network = dev::Telephony::mobileNetworkCode();
    if (network == "00" || network == "02" || network == "07")
        return 0;
    if (network == "01")
        return 1;
    if (network == "03")
        return 2;
    return 4;
}

std::string Global::curCarrierName()
{
    switch (getCarrier()) {
    case 0:
        return fnd::L("中国移动");
    case 1:
        return fnd::L("中国联通");
    case 2:
        return fnd::L("中国电信");
    default:
        return "Unknown";
    }
}

std::string Global::getPhoneNumber()
{
    return dev::Telephony::phoneNumber();
}

std::string Global::getDeviceIMSI()
{
    return dev::Telephony::imsi();
}

std::string Global::getPreferredLanguage()
{
    return fnd::UserDefaults::standard().objectForKey("AppleLanguages")[std::size_t {0}].stringValue();
}

fnd::Value Global::getAllRingtones()
{
    const auto list = fnd::plist::readFile("/User/Media/iTunes_Control/iTunes/Ringtones.plist");
    if (!list)
        return {};
    return (*list)["Ringtones"];
}

bool Global::isJailBroken()
{
    // A shell to run commands with is what a jailbreak brings first; the device profile says whether there is
    // one.
    if (fnd::Settings::shared().boolean("ShellAvailable"))
        return true;
    static constexpr std::array<std::string_view, 6> tools {
        "Cydia.app", "blackra1n.app", "FakeCarrier.app", "Icy.app", "IntelliScreen.app", "SBSettings.app"};
    for (std::string_view tool : tools)
        if (fnd::files::exists("/Applications/" + std::string(tool)))
            return true;
    return fnd::files::exists("/private/var/lib/apt/");
}

// --- Texts -----------------------------------------------------------------------------------------------

std::int32_t Global::charNumber(std::string_view text)
{
    const icu::UnicodeString units
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < units.length(); ++i) {
        const char16_t unit = units.charAt(i);
        count += (unit & 0xff) != 0;
        count += (unit >> 8) != 0;
    }
    return count;
}

bool Global::searchResult(std::string_view text, std::string_view searchText)
{
    if (fnd::utf16Length(text) < fnd::utf16Length(searchText))
        return false;
    return fnd::hasPrefixIgnoringCase(text, searchText);
}

// --- Analytics -------------------------------------------------------------------------------------------

void Global::trackPageview(std::string_view name)
{
    dev::Analytics::shared().trackPageview("/" + std::string(name));
}

void Global::trackEvent(std::string_view category, std::string_view action, std::string_view label)
{
    dev::Analytics::shared().trackEvent(category, action, label, 0);
}

void Global::setCustomVariableAtIndex(int index, std::string_view name, std::string_view value)
{
    dev::Analytics::shared().setCustomVariable(index, name, value);
}

// --- The update package ----------------------------------------------------------------------------------

bool Global::doUnzipWith(const std::string& archivePath, const std::string& folderPath)
{
    if (!fnd::files::isAbsolute(archivePath) || !fnd::files::isAbsolute(folderPath))
        return false;
    const std::string archive = fnd::files::resolve(archivePath);
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec))
        return false;
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip)
        return false;

    fs::path target = fs::path(fnd::files::resolve(folderPath)).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    if (!target.has_filename()) {
        unzClose(zip);
        return false;
    }
    fs::create_directories(target.parent_path(), ec);
    const std::string fresh = ec ? std::string() : makeSiblingFolder(target, "unzip");
    bool ok = !fresh.empty() && extractAll(zip, fresh);
    unzClose(zip);
    ok = ok && replaceFolder(fresh, target);
    if (!ok && !fresh.empty())
        fs::remove_all(fresh, ec);
    return ok;
}

// --- Notices ---------------------------------------------------------------------------------------------

void Global::todoMsg(std::string_view message)
{
    RootHooks::shared().todoMsg(message);
}
