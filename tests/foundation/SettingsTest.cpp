/*
 * Pins how fnd::Settings, one shared store backed by a property list under a device root, fills,
 * saves and recovers its values. The fixture has a root open before a test body runs. Tests then
 * change the store or the file behind it, call root().reopen() to make the store load again, and
 * check what the store answers and what the file holds.
 */
#include "foundation/Settings.h"
#include "foundation/PropertyList.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

class SettingsTest : public support::DeviceTest { };

TEST_F(SettingsTest, NewRootWritesEveryDefaultWithItsKind)
{
    // The values the stand-in service and the application must agree on.
    const std::pair<const char*, fnd::Value> expected[] = {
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
        {"URLSchemes", fnd::Value::array({"http", "https", "cydia"})},
        {"Reachability", 1},
    };
    // No setter has run, so the file must come from opening the root alone. Its path is spelled
    // out instead of being asked of the store, so a file that moves fails the test.
    const auto stored = fnd::plist::readFile(root().path() + "/device/Settings.plist");
    ASSERT_TRUE(stored && stored->isDictionary());
    for (const auto& [key, value] : expected) {
        EXPECT_EQ((*stored)[key], value) << key;
        EXPECT_EQ(fnd::Settings::shared().value(key), value) << key;
    }
    EXPECT_EQ(fnd::Settings::shared().string("RequestHashKey").size(), 8u);
    EXPECT_EQ(fnd::Settings::shared().integer("Reachability"), 1);
    EXPECT_TRUE(fnd::Settings::shared().boolean("SystemApplication"));
    EXPECT_TRUE(fnd::Settings::shared().value("NoSuchKey").isNull());

    // It holds the shared keys, so only the owner may read it.
    struct stat st { };
    ASSERT_EQ(::stat(fnd::Settings::shared().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, DeviceIdentifierIsMadeOncePerRoot)
{
    // The identifier is generated, so no fixed value can be expected; reading the same one after
    // reopen shows that it was saved.
    const std::string id = fnd::Settings::shared().string("DeviceIdentifier");
    EXPECT_FALSE(id.empty());
    root().reopen();
    EXPECT_EQ(fnd::Settings::shared().string("DeviceIdentifier"), id);

    // Making a second root turns the same shared store over to it, so the next read gives that
    // root's identifier.
    support::TestRoot other;
    EXPECT_NE(fnd::Settings::shared().string("DeviceIdentifier"), id);
}

TEST_F(SettingsTest, OverridesPersistAndMissingKeysReadAsDefaults)
{
    ASSERT_TRUE(fnd::Settings::shared().set("ServiceAddress", "http://127.0.0.1:9999"));
    root().reopen();
    EXPECT_EQ(fnd::Settings::shared().string("ServiceAddress"), "http://127.0.0.1:9999");

    // A file from an older build that lacks most keys.
    const std::string file = root().device().settingsFile();
    ASSERT_TRUE(fnd::plist::writeFile(file, fnd::Value::dictionary({{"ApplicationID", "99"}})));
    root().reopen();
    EXPECT_EQ(fnd::Settings::shared().string("ApplicationID"), "99");
    EXPECT_EQ(fnd::Settings::shared().string("RequestHashKey"), "vq8Lr2Tn");
    const auto stored = fnd::plist::readFile(file);
    ASSERT_TRUE(stored);
    // The identifier missing from the short file must be written back on reopening, or each
    // reopening would make another one.
    EXPECT_FALSE((*stored)["DeviceIdentifier"].stringValue().empty());
}

TEST_F(SettingsTest, ValuesForThisRunAreReadFirstAndNeverWritten)
{
    auto& settings = fnd::Settings::shared();
    settings.setForThisRun("ServiceAddress", "http://127.0.0.1:7777");
    EXPECT_EQ(settings.string("ServiceAddress"), "http://127.0.0.1:7777");
    EXPECT_EQ(settings.all()["ServiceAddress"], fnd::Value("http://127.0.0.1:7777"));
    // A later write of another key writes the stored value, not this run's.
    ASSERT_TRUE(settings.set("Model", "iPad"));
    // set() has just rewritten the file for Model. The 7777 address hides the stored 8808 in reads
    // but must not leak into that write.
    EXPECT_EQ(
        (*fnd::plist::readFile(settings.path()))["ServiceAddress"], fnd::Value("http://127.0.0.1:8808"));
    root().reopen();
    EXPECT_EQ(settings.string("ServiceAddress"), "http://127.0.0.1:8808");
    EXPECT_EQ(settings.string("Model"), "iPad");
}

TEST_F(SettingsTest, DamagedFileIsKeptAsideAndReplacedByDefaults)
{
    const std::string file = root().device().settingsFile();
    // The stream is a temporary, closed at the end of this statement, so the broken text is on
    // disk before reopen reads it.
    std::ofstream(file, std::ios::trunc) << "<plist><dict><key>broken";
    root().reopen();
    EXPECT_EQ(fnd::Settings::shared().string("ServiceAddress"), "http://127.0.0.1:8808");
    std::ifstream aside(file + ".bad");
    std::string text((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<plist><dict><key>broken");
    EXPECT_TRUE(fnd::plist::readFile(file).has_value());
}

TEST_F(SettingsTest, ClosedSettingsHoldOnlyDefaultsInMemory)
{
    fnd::Settings::shared().set("Model", "iPad");
    dev::DeviceRoot::close();
    // iPad went to the root that is now closed, so reading iPhone shows that closing drops the
    // loaded values.
    EXPECT_EQ(fnd::Settings::shared().string("Model"), "iPhone");
    EXPECT_TRUE(fnd::Settings::shared().value("DeviceIdentifier").isNull());
    EXPECT_TRUE(fnd::Settings::shared().path().empty());
    // With no root open there is no file, yet set() still reports success and keeps the value in
    // memory.
    EXPECT_TRUE(fnd::Settings::shared().set("Model", "iPod"));
    EXPECT_EQ(fnd::Settings::shared().string("Model"), "iPod");
}

TEST(Settings, SecretKeysAreRecognisedByName)
{
    // Keyboard is the telling case: it begins with Key but is not secret, so a plain search for
    // that word would be wrong.
    const std::pair<const char*, bool> cases[] = {
        {"RequestHashKey", true},
        {"PasswordPassphrase", true},
        {"WeiboAppSecret", true},
        {"FacebookToken", true},
        {"ServiceAddress", false},
        {"Keyboard", false},
        {"Model", false},
    };
    for (const auto& [key, secret] : cases)
        EXPECT_EQ(fnd::Settings::isSecretKey(key), secret) << key;
}

} // namespace
