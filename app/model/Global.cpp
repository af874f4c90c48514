/*
 * Keeps one static state struct that the pages share, and surrounds it with helpers for folders,
 * times, device facts and analytics. Sign-in changes memory only; saveToDisk() writes the account
 * and message fields to "Global.json" and loadByDisk() reads them back, while check-in marks and
 * the made identifier go to the user defaults. The folder helpers build on each other: the
 * changed-path flag picks the Library folder, which holds the local-records folder and so the
 * stored file. The flag therefore has to be set before loading or saving.
 */
#include "model/Global.h"

#include "common/NetworkHooks.h"
#include "common/RootHooks.h"
#include "crypto/Encryption.h"
#include "device/DeviceRoot.h"
#include "device/Recorders.h"
#include "device/Telephony.h"
#include "foundation/Archive.h"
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

#include <unicode/unistr.h>

#include <algorithm>
#include <array>

// Tests start every case with this shared state as it first was.
static const fnd::RegisteredReset kSharedReset {
    fnd::ResetStage::Application, [] { Global::resetForTests(); }};

// The member initializers are the starting values, and a reset assigns a fresh State, so a new
// field needs an initializer to start each test in a known condition.
Global::State Global::s;

namespace {

constexpr std::string_view kCachesFolderName = "MirdalSetupF_Caches";
constexpr std::string_view kMobileLibrary = "/var/mobile/Library";
constexpr std::string_view kGlobalFile = "Global.json";
constexpr std::string_view kWeiboPrefix = "新浪微博";

// The flag is read on each call, so changing it redirects the paths built afterwards; files
// already written stay where they are.
std::string libraryFolder()
{
    if (Global::hasChangePath())
        return std::string(kMobileLibrary);
    return dev::DeviceRoot::current().libraryPath();
}

// Sets and synchronizes in one step, so callers need no synchronize of their own.
void storeDefault(std::string key, fnd::Value value)
{
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(std::move(value), std::move(key));
    defaults.synchronize();
}

} // namespace

// --- Hand-over and messages ------------------------------------------------------------------------------

std::string Global::getCurrentSetupCategoryName()
{
    return setupCategoryName(s.setupCategory);
}

std::string Global::setupCategoryName(std::int32_t category)
{
    switch (category) {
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
    // The state starts at -1, so a negative count from the getter means that none has been set in
    // this run. With -3 given, 0 is kept here while the badge hook still receives -3.
    s.messageUnreadCount = std::max<std::int32_t>(count, 0);
    RootHooks::shared().doSetMsgCount(count);
    RootHooks::shared().setApplicationIconBadgeNumber(0);
}

std::string Global::getMessageDate()
{
    // The first call fixes the time: later calls return the same text until another date is set or
    // loaded, and saveToDisk() stores it along with the account.
    if (!s.messageDate)
        s.messageDate = getCurrentTimeSince1970();
    return *s.messageDate;
}

void Global::setMessageDate(std::optional<std::string> date)
{
    // No date means no change, so a stored date cannot be cleared through this setter.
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
        // Sign in as "ann", then under a Weibo name, then sign out: the second call keeps "ann" in
        // beforeName, and the third, with neither name nor puid, brings it back as the login name.
        // Leaving out Weibo names stops one from replacing "ann" when another sign-in follows.
        if (s.loginName && !s.loginName->starts_with(kWeiboPrefix))
            s.beforeName = s.loginName;
        s.loginName = std::move(name);
    } else {
        s.loginName.reset();
    }
    // 3. Signing out brings the earlier account name back.
    if (puid) {
        // Copied here and moved on the next line; in the other order pUid would take a moved-from
        // text. isLogin() looks at pUid alone.
        s.pUid = puid;
        s.checkInUid = std::move(puid);
    } else {
        // This has the last word on the name: a call without a puid ends with beforeName, even
        // when step 2 has just stored a name.
        s.loginName = s.beforeName;
    }
    // 4. Only the encrypted form is kept; a password the cipher cannot hold is not kept at all.
    bool kept = true;
    s.encryptedPassword.reset();
    if (pwd) {
        s.encryptedPassword = checkedEncryption(*pwd);
        // A dropped password does not undo the sign-in; the return value is how the caller learns
        // of it.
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
    // loadByDisk() fills checkInUid as well, so this can name a user while isLogin() is still
    // false.
    if (!s.checkInUid || s.checkInUid->empty())
        return "0";
    return *s.checkInUid;
}

std::int32_t Global::getCurrentPUID()
{
    // Reads the user record, not the sign-in ids, so the two can differ. The tests run left to
    // right, and each one guards the dereference in the next.
    if (!s.userInfo || !s.userInfo->uid() || s.userInfo->uid()->empty())
        return 0;
    return fnd::intValue(*s.userInfo->uid());
}

// --- Storage ---------------------------------------------------------------------------------------------

bool Global::saveToDisk()
{
    // Set before anything can fail, so the flag is true even when the save returns false. It is
    // not among the written keys.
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
    // These fields are overwritten even when the file is missing, so loading after a sign-in
    // replaces the name and password in memory.
    s.messageDate = record::text(stored, "MessageDate");
    s.messageDatePublic = record::text(stored, "MessageDatePublic");
    s.beforeName = record::text(stored, "beforeName");
    s.loginName = record::text(stored, "UserName");
    s.encryptedPassword = record::text(stored, "PPwd");
    // The stored id goes to checkInUid, not pUid, which is what keeps isLogin() false after a
    // restart.
    s.checkInUid = record::text(stored, "PUid");
    // Pairs with the text saveToDisk() writes; anything other than exactly "true" turns the
    // setting off.
    NetworkHooks::setOnlyUserOnWifi(stored["OnlyUserOnWifi"].stringValue() == "true");
}

std::string Global::getIFile()
{
    // The folder made here is not the one returned: the Caches path comes from the device root and
    // ignores the changed-path flag.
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
    // Making the deeper "Record" folder brings the data folder along as its parent, so one call is
    // enough.
    fnd::files::createDirectories(folder + "/Record");
    return folder;
}

std::string Global::localRecordsPath()
{
    // Under the changed layout this is "/var/mobile/Library/MirdalSetupF_Caches/Local", inside the
    // folder that getDocumentFile() returns there.
    return getPathWithLibrary(kCachesFolderName) + "/Local";
}

bool Global::fileIsExists(const std::string& path)
{
    return fnd::files::exists(path);
}

std::int64_t Global::fileSize(const std::string& folder)
{
    // A relative "abc" becomes "<Caches>/abc"; going through getIFile() also makes the
    // local-records folder.
    const std::string base = fnd::files::isAbsolute(folder) ? folder : getIFile() + "/" + folder;
    std::int64_t total = 0;
    for (const std::string& name : fnd::files::list(base)) {
        const auto attributes = fnd::files::attributes(base + "/" + name);
        // Subfolders are not entered, and a name whose attributes cannot be read adds nothing.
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
    // saveCheckinSuccessed() stores the text "1", so this relies on integerForKey() reading that
    // text as a number.
    return fnd::UserDefaults::standard().integerForKey("CheckinSuccessed_mirdal") == 1;
}

void Global::saveCheckDate(std::optional<std::string> date)
{
    // The branch picks the key as well as the value, so storing one date leaves the other alone.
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
    // True while the stored version is absent or differs from the running one: "1.0" stored under
    // a "1.1" bundle gives true. Nothing is stored here, so the answer stays true until
    // "_last_cur_version" is updated.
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
    // An empty stored text counts as missing. The new identifier is stored before it is returned,
    // otherwise the next call would make a different one; GetUUID() and createUUID() store
    // nothing.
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
    // The closing "/" keeps a sibling such as "/var/mobile/LibraryX" from matching.
    return dev::DeviceRoot::current().bundlePath().starts_with(std::string(kMobileLibrary) + "/");
}

std::int32_t Global::getCarrier()
{
    // Codes are compared as text, so leading zeros matter: "460" with "07" gives 0, but "460" with
    // "7" gives 4, as does a different country code. The value 3 is not used.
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
    // Carrier 4 has no case of its own and ends here.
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
    // The list is in order of preference, so its first entry is wanted. The typed zero asks for an
    // index, where a text in the brackets asks for a key.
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
    // Tried last, after the shell setting and the application folders; a single hit anywhere is
    // enough.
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
        // Each half of the unit counts if it is not zero: "A" (U+0041) gives 1 and "中" (U+4E2D)
        // gives 2, but "一" (U+4E00) gives 1 because its low byte is zero. A character outside the
        // basic plane is two units and can reach 4.
        count += (unit & 0xff) != 0;
        count += (unit >> 8) != 0;
    }
    return count;
}

bool Global::searchResult(std::string_view text, std::string_view searchText)
{
    // The match is on the beginning only: "Anna" is found by "an" but not by "nn". A text shorter
    // than the search text is turned down before the comparison.
    if (fnd::utf16Length(text) < fnd::utf16Length(searchText))
        return false;
    return fnd::hasPrefixIgnoringCase(text, searchText);
}

// --- Analytics -------------------------------------------------------------------------------------------

void Global::trackPageview(std::string_view name)
{
    // The slash is added here, so callers pass the bare name: "Home" is reported as "/Home".
    dev::Analytics::shared().trackPageview("/" + std::string(name));
}

void Global::trackEvent(std::string_view category, std::string_view action, std::string_view label)
{
    // Events go out with the value 0; callers have no parameter for another.
    dev::Analytics::shared().trackEvent(category, action, label, 0);
}

void Global::setCustomVariableAtIndex(int index, std::string_view name, std::string_view value)
{
    dev::Analytics::shared().setCustomVariable(index, name, value);
}

// --- The update package ----------------------------------------------------------------------------------

bool Global::doUnzipWith(const std::string& archivePath, const std::string& folderPath)
{
    // Any result but Unpacked becomes false. The shared state has no lock, so reading it here
    // would race with the main thread.
    return fnd::archive::unzip(archivePath, folderPath) == fnd::archive::UnzipResult::Unpacked;
}

// --- Notices ---------------------------------------------------------------------------------------------

void Global::todoMsg(std::string_view message)
{
    RootHooks::shared().todoMsg(message);
}
