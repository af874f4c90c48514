/*
 * Checks how phone paths are turned into host paths below one root folder and back, what a newly
 * made root holds, and which answers about the phone follow the settings. The fixture's tests work
 * on the root that support::DeviceTest provides, reached through root(), and some close or reopen
 * it midway to see what lasts. The helpers in fnd::files take part as well, since they resolve
 * phone paths while a root is open. A second fixture changes one setting, which moves the
 * application's home, and one plain test covers a root that cannot be made.
 */
#include "device/DeviceRoot.h"
#include "device/Telephony.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

class DeviceRootTest : public support::DeviceTest {
protected:
    // Asks root() anew on each call instead of keeping a reference, so tests can go on using it
    // after root().reopen().
    dev::DeviceRoot& device() { return root().device(); }
};

TEST_F(DeviceRootTest, PhonePathsMapUnderTheRootAndNeverLeaveIt)
{
    const std::string r = device().root();
    // Pairs of phone path and expected host path. "/User" stands for /var/mobile as a whole
    // component, so "/Users/x" is left alone; "/private/var" becomes "/var"; doubled, "." and
    // trailing slashes vanish. Going up stops at the root: "/var/mobile/Documents" is three deep,
    // and the fourth ".." after it still gives r.
    const std::pair<const char*, std::string> cases[] = {
        {"/var/mobile/Library/MirdalSetupF_Caches", r + "/var/mobile/Library/MirdalSetupF_Caches"},
        {"/User/Media/iTunes_Control/iTunes/Ringtones.plist",
            r + "/var/mobile/Media/iTunes_Control/iTunes/Ringtones.plist"},
        {"/User", r + "/var/mobile"},
        {"/Users/x", r + "/Users/x"},
        {"/Library/Ringtones/Bark.m4r", r + "/Library/Ringtones/Bark.m4r"},
        {"/System/Library/Audio/UISounds", r + "/System/Library/Audio/UISounds"},
        {"/Applications/Tovrask.app", r + "/Applications/Tovrask.app"},
        {"/private/var/lib/apt/", r + "/var/lib/apt"},
        {"//var///mobile/./Documents/", r + "/var/mobile/Documents"},
        {"/", r},
        {"", r},
        {"/../../etc/passwd", r + "/etc/passwd"},
        {"/User/../../etc", r + "/etc"},
        {"/var/mobile/Documents/../../../..", r},
        {"relative/name", r + "/relative/name"},
    };
    for (const auto& [phone, host] : cases)
        EXPECT_EQ(device().hostPath(phone), host) << phone;

    EXPECT_EQ(device().phonePath(r + "/var/mobile/Documents"), "/var/mobile/Documents");
    EXPECT_EQ(device().phonePath(r), "/");
    EXPECT_EQ(device().phonePath(r + "/var/../Library"), "/Library");
    // Starts with the same characters as the root but is a folder beside it, so comparing bare
    // string prefixes would wrongly accept it.
    EXPECT_EQ(device().phonePath(r + "-other/var"), std::nullopt);
    // The ".." is worked out before the comparison. Unlike hostPath, which stops at the root, the
    // way back gives no path for a place outside.
    EXPECT_EQ(device().phonePath(r + "/../outside"), std::nullopt);
    // A relative name has no phone path, although hostPath takes one as starting from the root.
    EXPECT_EQ(device().phonePath("var/mobile"), std::nullopt);
}

TEST_F(DeviceRootTest, FileOperationsResolvePhonePathsUnderTheRoot)
{
    const std::string r = device().root();
    const std::string outside = (fs::temp_directory_path() / "not-under-the-root").string();
    // A path already below the root must not get the root put before it a second time. Other host
    // paths pass unchanged, and "/usr/share/zoneinfo" shows that being absolute is not enough to
    // count as a phone path.
    const std::pair<std::string, std::string> cases[] = {
        {"/var/mobile/Documents/a.txt", r + "/var/mobile/Documents/a.txt"},
        {"/User/Media/x", r + "/var/mobile/Media/x"},
        {"/Library/Ringtones/Bark.m4r", r + "/Library/Ringtones/Bark.m4r"},
        {r + "/var/mobile/Documents/a.txt", r + "/var/mobile/Documents/a.txt"}, // already a host path
        {outside, outside},
        {"/usr/share/zoneinfo", "/usr/share/zoneinfo"},
    };
    for (const auto& [path, host] : cases)
        EXPECT_EQ(fnd::files::resolve(path), host) << path;

    ASSERT_TRUE(fnd::files::createDirectories("/var/mobile/Documents/Sub"));
    ASSERT_TRUE(fnd::files::write("/var/mobile/Documents/Sub/a.txt", std::string_view("phone")));
    // Read back through the standard library with the full host path, so the check does not depend
    // on the resolving it is meant to prove.
    std::ifstream in(r + "/var/mobile/Documents/Sub/a.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "phone");
    EXPECT_TRUE(fnd::files::exists(r + "/var/mobile/Documents/Sub/a.txt"));

    // Comes last because the steps above need the open root. Once it is closed, the same phone
    // path comes back unchanged.
    dev::DeviceRoot::close();
    EXPECT_EQ(fnd::files::resolve("/var/mobile/Documents/a.txt"), "/var/mobile/Documents/a.txt");
}

TEST_F(DeviceRootTest, NewRootIsSeededFromTheTemplate)
{
    EXPECT_TRUE(device().wasCreated());
    for (const char* tone : {"/Library/Ringtones/Bark.m4r", "/System/Library/Audio/UISounds/Voicemail.caf",
             "/System/Library/CoreServices/SpringBoard.app/ring.m4r"})
        EXPECT_GT(fs::file_size(device().hostPath(tone)), 0u) << tone;
    EXPECT_TRUE(fs::is_directory(device().hostPath("/User/Media/iTunes_Control/Ringtones")));
    EXPECT_FALSE(fs::exists(device().root() + "/README.md"));

    const auto list
        = fnd::plist::readFile(device().hostPath("/User/Media/iTunes_Control/iTunes/Ringtones.plist"));
    ASSERT_TRUE(list);
    // The type is checked as well as the size, because an empty array would hold nothing either
    // but is not a dictionary.
    EXPECT_TRUE((*list)["Ringtones"].isDictionary());
    EXPECT_EQ((*list)["Ringtones"].size(), 0u);
    const auto prefs
        = fnd::plist::readFile(device().hostPath("/User/Library/Preferences/com.apple.springboard.plist"));
    ASSERT_TRUE(prefs);
    EXPECT_EQ((*prefs)["ringtone"], fnd::Value("<default>"));
    EXPECT_EQ((*prefs)["sms-sound-identifier"], fnd::Value("texttone:Tri-tone"));

    // The host view has "User" as the phone does.
    EXPECT_TRUE(fs::is_symlink(device().root() + "/User"));
    // is_symlink looks at the link itself, while equivalent follows it. Together they fail for a
    // copied folder, a dangling link and a link that leads elsewhere.
    EXPECT_TRUE(fs::equivalent(device().root() + "/User", device().root() + "/var/mobile"));
}

TEST_F(DeviceRootTest, ReopeningKeepsTheRootAsItWas)
{
    const std::string tone = device().hostPath("/Library/Ringtones/Bark.m4r");
    // Removing a seeded tone leaves a mark: if reopening copied the template again, the file would
    // be back.
    fs::remove(tone);
    root().reopen();
    EXPECT_FALSE(device().wasCreated());
    EXPECT_FALSE(fs::exists(tone)) << "an existing root is never seeded again";
}

TEST_F(DeviceRootTest, SystemApplicationLivesInTheMobileHome)
{
    EXPECT_TRUE(device().systemApplication());
    EXPECT_EQ(device().homePath(), "/var/mobile");
    // Tests just the beginning, so the documents may lie in a folder further down.
    // SandboxedRootTest expects the opposite for an application with its own home.
    EXPECT_TRUE(device().documentsPath().starts_with("/var/mobile/Documents"));
    EXPECT_EQ(device().cachesPath(), "/var/mobile/Library/Caches");
    EXPECT_EQ(device().bundlePath(), "/Applications/Tovrask.app");
    // These four are phone paths, so each goes through hostPath before the host's file system is
    // asked.
    for (const auto& folder :
        {device().documentsPath(), device().cachesPath(), device().temporaryPath(), device().bundlePath()})
        EXPECT_TRUE(fs::is_directory(device().hostPath(folder))) << folder;
}

TEST_F(DeviceRootTest, ProfileComesFromTheSettingsLive)
{
    EXPECT_EQ(device().model(), "iPhone");
    EXPECT_EQ(device().systemVersion(), "4.3.3");
    EXPECT_EQ(device().language(), "zh-Hans");
    EXPECT_EQ(device().reachability(), 1);
    EXPECT_EQ(device().urlSchemes(), (std::vector<std::string> {"http", "https", "cydia"}));
    EXPECT_EQ(device().deviceIdentifier(), fnd::Settings::shared().string("DeviceIdentifier"));
    EXPECT_EQ(dev::Telephony::mobileCountryCode(), "460");
    EXPECT_EQ(dev::Telephony::mobileNetworkCode(), "00");
    EXPECT_EQ(dev::Telephony::phoneNumber(), "13800000000");
    // The first five digits are the two codes checked above, 460 and 00.
    EXPECT_EQ(dev::Telephony::imsi(), "460001234567890");

    // Changed while the root stays open. The next calls must give the new values, so a copy taken
    // when the root was opened would fail here.
    fnd::Settings::shared().set("MNC", "07");
    fnd::Settings::shared().set("SystemVersion", "5.0");
    EXPECT_EQ(dev::Telephony::mobileNetworkCode(), "07");
    EXPECT_EQ(device().systemVersion(), "5.0");
}

TEST(DeviceRoot, FolderThatCannotBeMadeGivesNoRoot)
{
    // Uses no fixture, because hasCurrent() has to be false at the end and the fixture would have
    // a root open.
    support::TemporaryFolder folder {"rt-blocked"};
    // A plain file stands where the root's parent folder would have to be, so making
    // "blocker/root" fails whatever rights the user running the test has.
    const auto blocker = folder.write("blocker", "a file, not a folder");
    ASSERT_TRUE(blocker);
    EXPECT_EQ(dev::DeviceRoot::open(*blocker + "/root"), nullptr);
    EXPECT_FALSE(dev::DeviceRoot::hasCurrent());
}

class SandboxedRootTest : public DeviceRootTest {
protected:
    // With this setting false, the home moves from /var/mobile to a folder below
    // /var/mobile/Applications.
    fnd::Dictionary settingsOverrides() const override { return {{"SystemApplication", false}}; }
};

TEST_F(SandboxedRootTest, OtherApplicationsGetAStableHomeOfTheirOwn)
{
    // The folder name has the 8-4-4-4-12 shape of a UUID in capital hex digits. regex_match needs
    // the whole string to fit, so a trailing slash or a deeper folder fails too.
    const std::regex form(
        "/var/mobile/Applications/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const std::string home = device().homePath();
    EXPECT_TRUE(std::regex_match(home, form)) << home;
    EXPECT_FALSE(device().documentsPath().starts_with("/var/mobile/Documents"));
    EXPECT_EQ(device().bundlePath(), home + "/Tovrask.app");
    EXPECT_TRUE(fs::is_directory(device().hostPath(device().cachesPath())));
    // The home is compared with the string taken before reopening. A fresh identifier at each
    // opening would cut the application off from the files it had stored.
    root().reopen();
    EXPECT_EQ(device().homePath(), home);
}

} // namespace
