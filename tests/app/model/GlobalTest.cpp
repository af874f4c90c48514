/*
 * Drives the application's global state and helpers against a device root on the host disk. Tests
 * set state through Global's static functions, then look at it from two sides: through the
 * getters, and in the files, user defaults, hooks and recorders that the calls reach. Phone paths
 * go through host() before the test touches a file itself, while Global is given phone paths.
 * Because the state is static, a new run is played by resetForTests() or root().reopen(), and the
 * order of calls within a test matters. The archive tests build real zip files and check that a
 * refused one leaves the earlier update as it was.
 */
#include "model/Global.h"

#include "app/model/RecordTesting.h"
#include "common/RootHooks.h"
#include "crypto/Encryption.h"
#include "device/Recorders.h"
#include "foundation/Bundle.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "model/UserInfo.h"
#include "network/setUtil.h"
#include "support/TestRoot.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/FontMetrics.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::optional;
using std::string;

// Base of the tests here: it pins the time zone and offers helpers that read and write the host
// side of the phone's files.
class GlobalTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the path check needs its root. A failed ASSERT in SetUp makes
        // GoogleTest skip the test body, so nothing is written outside the root.
        support::DeviceTest::SetUp();
        // Every phone path must land inside the test's root before anything is written.
        ASSERT_EQ(fnd::files::resolve("/var/mobile").rfind(root().path(), 0), 0u);
        ui::FontMetrics::setCurrent(std::make_shared<ui::FixedFontMetrics>());
        // Date texts are checked against Beijing time, whatever zone the host is in. The optional
        // lets the scope begin here and end in TearDown.
        m_zone.emplace("Asia/Shanghai");
    }
    void TearDown() override
    {
        // Undone in reverse order: the zone is given back before the base tears down.
        m_zone.reset();
        support::DeviceTest::TearDown();
    }

    string host(const string& phonePath) { return root().hostPath(phonePath); }
    string globalFile()
    {
        return host(root().device().libraryPath() + "/MirdalSetupF_Caches/Local/Global.json");
    }
    // An unreadable file gives a null value, so a look-up in it fails the caller's check and no
    // empty optional is dereferenced.
    fnd::Value storedGlobal()
    {
        auto stored = fnd::plist::readFile(globalFile());
        return stored ? *stored : fnd::Value();
    }
    void writeHostFile(const string& path, const string& bytes)
    {
        // ofstream does not make folders, so the parents come first. Binary mode keeps the bytes
        // as given.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static string readHostFile(const string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        // A file that cannot be opened gives an empty string, the same as an empty file.
        text << in.rdbuf();
        return text.str();
    }

private:
    optional<recordtest::ZoneScope> m_zone;
};

// --- Sign-in ---------------------------------------------------------------------------------------------

TEST_F(GlobalTest, SignInSequenceKeepsThePreviousNameAndRestoresItOnSignOut)
{
    // What is passed to setLogin, then what the getters must say. The check-in id has its own
    // column because it is "0" where pUid() has no value.
    struct Step {
        optional<string> name, puid, pwd;
        optional<string> expLogin, expPUid;
        string expCheckIn;
        optional<string> expPassword;
    };
    // The steps build on each other: each starts from the state the one before left, so their
    // order is part of the test. After carol the previous name is still alice, because the Weibo
    // name in between was not taken as one.
    const std::vector<Step> steps {
        {"alice", "101", "secret1", "alice", "101", "101", "secret1"},
        // A Weibo account never becomes the previous name...
        {"新浪微博bob", "202", "secret2", "新浪微博bob", "202", "202", "secret2"},
        {"carol", "303", nullopt, "carol", "303", "303", nullopt},
        // ...so signing out brings "alice" back.
        {nullopt, nullopt, nullopt, "alice", nullopt, "0", nullopt},
        {"erin", "404", "pw4", "erin", "404", "404", "pw4"},
        // A name without an id is no sign-in: the name replaced ("erin") comes back.
        {"dave", nullopt, "pw", "erin", nullopt, "0", "pw"},
        {nullopt, nullopt, nullopt, "erin", nullopt, "0", nullopt},
    };
    EXPECT_FALSE(Global::loginName());
    EXPECT_EQ(Global::getPUIDWithCheckIn(), "0");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // The remember flag alternates, true for even steps and false for odd ones, so a flag
        // stuck at either value is noticed.
        EXPECT_TRUE(Global::setLogin(step.name, step.puid, step.pwd, i % 2 == 0));
        EXPECT_EQ(Global::loginName(), step.expLogin);
        EXPECT_EQ(Global::pUid(), step.expPUid);
        EXPECT_EQ(Global::isLogin(), step.expPUid.has_value());
        EXPECT_EQ(Global::getPUIDWithCheckIn(), step.expCheckIn);
        // The password follows the call even without a sign-in: in step 5 the id is missing, yet
        // "pw" is kept.
        EXPECT_EQ(Global::password(), step.expPassword);
        EXPECT_EQ(Global::remLogin(), i % 2 == 0);
    }
}

TEST_F(GlobalTest, PasswordIsKeptEncryptedWithThePassphraseOfTheSettings)
{
    // Set before the sign-in, so that whatever encrypts the password finds this passphrase.
    ASSERT_TRUE(fnd::Settings::shared().set("PasswordPassphrase", "Zx9Kq2Lm7"));
    ASSERT_TRUE(Global::setLogin("alice", "101", "secret1", true));
    ASSERT_TRUE(Global::saveToDisk());

    const string stored = storedGlobal()["PPwd"].stringValue();
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("secret1"), string::npos);
    EXPECT_EQ(checkedDecryption(stored, "Zx9Kq2Lm7"), optional<string>("secret1"));
    // Another passphrase may give no value or a different text; either passes, as long as it is
    // not the password.
    EXPECT_NE(checkedDecryption(stored, "Mq4zT8wLp"), optional<string>("secret1"));
    // The whole file is searched, so a plain copy under another key would be found too.
    EXPECT_EQ(readHostFile(globalFile()).find("secret1"), string::npos);
}

TEST_F(GlobalTest, PasswordTheCipherCannotHoldIsRefusedNotStoredEmpty)
{
    // False reports only the password's refusal. The sign-in itself holds: name and id are set,
    // and the password reads as none.
    EXPECT_FALSE(Global::setLogin("alice", "101", "密码123", true));
    EXPECT_TRUE(Global::isLogin());
    EXPECT_EQ(Global::loginName(), optional<string>("alice"));
    EXPECT_EQ(Global::password(), nullopt);
    ASSERT_TRUE(Global::saveToDisk());
    // The key is left out altogether, so a later load cannot take an empty text for a password.
    EXPECT_FALSE(storedGlobal().has("PPwd"));
}

TEST_F(GlobalTest, CurrentPUIDIsTheNumberOfTheUserRecordsUid)
{
    // No user record has been set yet, which counts as 0.
    EXPECT_EQ(Global::getCurrentPUID(), 0);
    // Leading digits count and the rest is dropped, so "12ab" gives 12; an empty or absent uid
    // gives 0.
    const std::vector<std::pair<optional<string>, std::int32_t>> cases {
        {"4711", 4711}, {"", 0}, {nullopt, 0}, {"12ab", 12}};
    for (const auto& [uid, expected] : cases) {
        auto user = std::make_shared<UserInfo>();
        user->setUid(uid);
        Global::setUserInfo(user);
        EXPECT_EQ(Global::getCurrentPUID(), expected) << uid.value_or("(none)");
    }
}

// --- Global.json -----------------------------------------------------------------------------------------

TEST_F(GlobalTest, SaveWritesTheStateOwnerOnlyAndLoadRestoresItSignedOut)
{
    // Two sign-ins in a row, so that alice becomes the previous name and beforeName has something
    // to store.
    Global::setLogin("alice", "101", "secret1", false);
    Global::setLogin("bob", "202", "secret2", false);
    Global::setMessageDate("1300000000000");
    Global::setMessageDatePublic("1300000000001");
    setUtil::setOnlyUserOnWifi(true);
    ASSERT_TRUE(Global::saveToDisk());
    // Both sign-ins passed false, so it is the save that turned the flag on.
    EXPECT_TRUE(Global::remLogin());

    struct stat info { };
    ASSERT_EQ(::stat(globalFile().c_str(), &info), 0);
    // The mask keeps the permission bits only. 0600 is read and write for the owner and nothing
    // for others, fitting a file that holds a password and an account id.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const fnd::Value stored = storedGlobal();
    EXPECT_EQ(stored["UserName"], fnd::Value("bob"));
    EXPECT_EQ(stored["PUid"], fnd::Value("202"));
    EXPECT_EQ(stored["MessageDate"], fnd::Value("1300000000000"));
    EXPECT_EQ(stored["MessageDatePublic"], fnd::Value("1300000000001"));
    EXPECT_EQ(stored["OnlyUserOnWifi"], fnd::Value("true")); // a text, not a boolean
    EXPECT_EQ(stored["beforeName"], fnd::Value("alice"));
    // The six entries checked above and the encrypted PPwd; the count shows that nothing else is
    // written.
    EXPECT_EQ(stored.size(), 7u);

    // A new run: the state starts over, the user defaults say Wi-Fi only is off.
    Global::resetForTests();
    setUtil::resetForTests();
    // Set to the opposite of the stored "true", so the check after the load proves that the file
    // decides.
    setUtil::setOnlyUserOnWifi(false);
    Global::loadByDisk();
    EXPECT_EQ(Global::loginName(), optional<string>("bob"));
    // A load is no sign-in: the stored id is not given out by pUid(), yet getPUIDWithCheckIn()
    // still returns it.
    EXPECT_FALSE(Global::isLogin());
    EXPECT_EQ(Global::pUid(), nullopt);
    EXPECT_EQ(Global::getPUIDWithCheckIn(), "202");
    EXPECT_EQ(Global::password(), optional<string>("secret2"));
    EXPECT_EQ(Global::getMessageDate(), "1300000000000");
    EXPECT_EQ(Global::getMessageDatePublic(), "1300000000001");
    EXPECT_TRUE(setUtil::getOnlyUserOnWifi());
    // Signing out brings back the previous name that was stored.
    Global::setLogin(nullopt, nullopt, nullopt, false);
    EXPECT_EQ(Global::loginName(), optional<string>("alice"));
}

TEST_F(GlobalTest, LoadSetsWifiOnlyExactlyWhenTheFileSaysTrue)
{
    struct Case {
        const char* name;
        optional<fnd::Value> stored; // none: no entry
        bool expected;
    };
    // Only the text "true" turns the setting on. A real boolean true does not match it and counts
    // as off, as does a file without the entry.
    const std::vector<Case> cases {
        {"true", fnd::Value("true"), true},
        {"false", fnd::Value("false"), false},
        {"absent", nullopt, false},
        {"boolean", fnd::Value(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Value file = fnd::Value::dictionary({{"UserName", "alice"}});
        if (c.stored)
            file.set("OnlyUserOnWifi", *c.stored);
        // Nothing has been saved in this test yet, so the folder may not be there.
        ASSERT_TRUE(fnd::files::createDirectories(fs::path(globalFile()).parent_path().string()));
        ASSERT_TRUE(fnd::plist::writeFile(globalFile(), file));
        // The setting starts at the opposite of what is expected, so a load that leaves it alone
        // fails in every case, the absent entry included.
        setUtil::setOnlyUserOnWifi(!c.expected);
        Global::loadByDisk();
        EXPECT_EQ(setUtil::getOnlyUserOnWifi(), c.expected);
        // The load also writes the result on to the user defaults, there as a boolean and not as
        // text.
        EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("_onlyUserOnWifi"), fnd::Value(c.expected));
    }
}

TEST_F(GlobalTest, MissingOrDamagedFileGivesAnEmptyStateAndTheDamagedOneIsKeptAside)
{
    Global::setLogin("alice", "101", "secret1", true);
    // Nothing was saved, so there is no file; loading must still clear the sign-in held in memory.
    Global::loadByDisk();
    EXPECT_EQ(Global::loginName(), nullopt);
    EXPECT_EQ(Global::getPUIDWithCheckIn(), "0");

    Global::setLogin("alice", "101", "secret1", true);
    // The text breaks off inside a closing tag, so it cannot be parsed as a plist.
    writeHostFile(globalFile(), "<plist><dict><key>UserName</ke");
    Global::loadByDisk();
    EXPECT_EQ(Global::loginName(), nullopt);
    EXPECT_EQ(Global::password(), nullopt);
    // The damaged file is moved, not copied: the old name is free again and the bytes stay
    // readable under .bad.
    EXPECT_TRUE(fs::exists(globalFile() + ".bad"));
    EXPECT_FALSE(fs::exists(globalFile()));
}

TEST_F(GlobalTest, MessageDateIsTheFirstCallsTimeUntilSet)
{
    // The date is in milliseconds: 1300000000.25 s becomes 1300000000250. The quarter second shows
    // that the fraction is not cut off.
    env().setWallTime(1300000000.25);
    EXPECT_EQ(Global::getMessageDate(), "1300000000250");
    env().setWallTime(1400000000.0);
    // The clock has moved, but the first answer was kept. The public date is first asked for now,
    // so it takes the new time, which shows that the two are kept apart.
    EXPECT_EQ(Global::getMessageDate(), "1300000000250");
    EXPECT_EQ(Global::getMessageDatePublic(), "1400000000000");
    // Passing none changes nothing; it does not start the date over.
    Global::setMessageDate(nullopt);
    EXPECT_EQ(Global::getMessageDate(), "1300000000250");
    Global::setMessageDate("5");
    EXPECT_EQ(Global::getMessageDate(), "5");
}

// --- Folders ---------------------------------------------------------------------------------------------

class GlobalFolderTest : public GlobalTest {
protected:
    // Without the system layout the home folder differs from /var/mobile, which lets the test tell
    // the two layouts apart.
    fnd::Dictionary settingsOverrides() const override { return {{"SystemApplication", false}}; }
};

TEST_F(GlobalFolderTest, FoldersFollowTheSystemApplicationLayout)
{
    const fs::path before = fs::current_path();
    const string home = root().device().homePath();
    // If both were the same folder, the two cases below would expect the same library and the test
    // would prove little.
    ASSERT_NE(home, "/var/mobile");
    struct Case {
        bool changedPath;
        string library, data;
    };
    // Unchanged, the library and the data folder lie in the application's home, the data under
    // Documents. With the changed path both move below /var/mobile/Library.
    const std::vector<Case> cases {
        {false, home + "/Library", home + "/Documents/MirdalSetupF_Caches"},
        {true, "/var/mobile/Library", "/var/mobile/Library/MirdalSetupF_Caches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changedPath);
        Global::setHasChangePath(c.changedPath);
        EXPECT_EQ(Global::getPathWithLibrary("x.plist"), c.library + "/x.plist");
        // The caches folder does not follow the switch; both cases expect it in the home.
        EXPECT_EQ(Global::getIFile(), home + "/Library/Caches");
        // The test never makes these folders. They must already exist here, before saveToDisk()
        // writes into one of them.
        EXPECT_TRUE(fs::is_directory(host(c.library + "/MirdalSetupF_Caches/Local")));
        EXPECT_EQ(Global::getDocumentFile(), c.data);
        EXPECT_TRUE(fs::is_directory(host(c.data + "/Record")));
        ASSERT_TRUE(Global::saveToDisk());
        EXPECT_TRUE(fs::exists(host(c.library + "/MirdalSetupF_Caches/Local/Global.json")));
        // Global takes the phone path itself, while the line above had to turn it into a host path
        // first.
        EXPECT_TRUE(Global::fileIsExists(c.library + "/MirdalSetupF_Caches/Local/Global.json"));
    }
    EXPECT_EQ(fs::current_path(), before); // nothing here changes the current folder
}

TEST_F(GlobalTest, FileSizeSumsOnlyTheFilesDirectlyInTheFolder)
{
    const string caches = root().device().cachesPath();
    writeHostFile(host(caches + "/pics/a.jpg"), "abc");
    writeHostFile(host(caches + "/pics/b.jpg"), "12345");
    // Its 1000 bytes lie one folder deeper and must not show up: 3 + 5 = 8.
    writeHostFile(host(caches + "/pics/deeper/c.jpg"), string(1000, 'x'));
    EXPECT_EQ(Global::fileSize(caches + "/pics"), 8);
    // A bare name is looked up in the caches folder, so it finds the same files.
    EXPECT_EQ(Global::fileSize("pics"), 8);
    EXPECT_EQ(Global::fileSize(caches + "/none"), 0);
    // Sizes past 32 bits (a sparse file takes no room).
    const string big = host(caches + "/big/video.tmp");
    writeHostFile(big, "");
    // 3 << 30 is 3221225472, above the largest signed 32-bit number, 2147483647, so a narrow sum
    // would come out wrong.
    fs::resize_file(big, 3ull << 30);
    EXPECT_EQ(Global::fileSize(caches + "/big"), std::int64_t {3} << 30);
}

// --- Unread count ----------------------------------------------------------------------------------------

TEST_F(GlobalTest, UnreadCountKeepsNoNegativeButTheBadgeHookGetsTheValueItself)
{
    // -1 stands for no count set so far. Once a count has been set, a given -1 is stored as 0, so
    // the two can be told apart.
    EXPECT_EQ(Global::getMessageUnreadCount(), -1);
    std::vector<std::int32_t> drawn;
    RootHooks::shared().on_doSetMsgCount = [&](std::int32_t count) { drawn.push_back(count); };
    struct Case {
        std::int32_t given, stored;
    };
    const std::vector<Case> cases {{-3, 0}, {5, 5}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        // The badge starts at 9 so that its return to 0 shows; every call clears it, even one with
        // 5 unread.
        ui::Application::shared().setApplicationIconBadgeNumber(9);
        Global::setMessageUnreadCount(c.given);
        EXPECT_EQ(Global::getMessageUnreadCount(), c.stored) << c.given;
        ASSERT_FALSE(drawn.empty());
        // The hook is handed the raw value: for -3 it gets -3 although 0 is stored.
        EXPECT_EQ(drawn.back(), c.given);
        EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    }
    EXPECT_EQ(drawn.size(), cases.size());
    // Calls are also recorded when a handler is set, one for each setMessageUnreadCount().
    EXPECT_EQ(RootHooks::shared().calls("doSetMsgCount").size(), cases.size());
}

TEST_F(GlobalTest, UnreadCountBeforeTheRootPageExistsIsRecorded)
{
    // No handler is set in this test, so the call has nowhere to go but the record, where it keeps
    // its -3.
    Global::setMessageUnreadCount(-3);
    const auto calls = RootHooks::shared().calls("doSetMsgCount");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument, fnd::Value(-3));
    EXPECT_EQ(ui::Application::shared().badgeHistory().back(), 0);
}

// --- Device facts ----------------------------------------------------------------------------------------

TEST_F(GlobalTest, CarrierTable)
{
    struct Case {
        const char *mcc, *mnc;
        std::int32_t carrier;
        const char* name;
    };
    // Both codes count. Network code 00 means carrier 0 only together with country code 460; with
    // 310 it is unknown, like an empty or unlisted network code.
    const std::vector<Case> cases {
        {"460", "00", 0, "中国移动"},
        {"460", "02", 0, "中国移动"},
        {"460", "07", 0, "中国移动"},
        {"460", "01", 1, "中国联通"},
        {"460", "03", 2, "中国电信"},
        {"460", "05", 4, "Unknown"},
        {"460", "", 4, "Unknown"},
        {"310", "00", 4, "Unknown"},
        {"310", "01", 4, "Unknown"},
    };
    for (const Case& c : cases) {
        // The codes change between calls in one run, so a carrier remembered from the first call
        // would fail the next case.
        fnd::Settings::shared().set("MCC", c.mcc);
        fnd::Settings::shared().set("MNC", c.mnc);
        EXPECT_EQ(Global::getCarrier(), c.carrier) << c.mcc << "/" << c.mnc;
        EXPECT_EQ(Global::curCarrierName(), c.name) << c.mcc << "/" << c.mnc;
    }
}

TEST_F(GlobalTest, JailbreakSigns)
{
    // The plain root must show none of the signs, or the cases below would pass without doing
    // anything.
    EXPECT_FALSE(Global::isJailBroken());
    struct Case {
        const char* sign;
        std::function<void()> make, undo;
    };
    // Each sign is made alone and taken away again, so each must be enough by itself and none can
    // hide behind another.
    const std::vector<Case> cases {
        {"tool folder", [&] { fs::create_directories(host("/Applications/SBSettings.app")); },
            [&] { fs::remove_all(host("/Applications/SBSettings.app")); }},
        {"package database", [&] { fs::create_directories(host("/private/var/lib/apt")); },
            [&] { fs::remove_all(host("/private/var/lib/apt")); }},
        {"shell", [] { fnd::Settings::shared().set("ShellAvailable", true); },
            [] { fnd::Settings::shared().set("ShellAvailable", false); }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_TRUE(Global::isJailBroken()) << c.sign;
        c.undo();
        EXPECT_FALSE(Global::isJailBroken()) << c.sign;
    }
}

TEST_F(GlobalTest, DeviceFactsComeFromTheProfile)
{
    fnd::Settings::shared().set("Model", "iPod touch");
    EXPECT_FALSE(Global::isIPhone());
    fnd::Settings::shared().set("Model", "iPhone");
    EXPECT_TRUE(Global::isIPhone());
    EXPECT_EQ(Global::getPhoneNumber(), "13800000000");
    EXPECT_EQ(Global::getDeviceIMSI(), "460001234567890");
    EXPECT_EQ(Global::getPreferredLanguage(), "zh-Hans");
    // Without a setting only its presence can be checked; once one is set, it is returned as it
    // stands.
    EXPECT_FALSE(Global::getDeviceIdentifier().empty());
    fnd::Settings::shared().set("DeviceIdentifier", "DEV-4711");
    EXPECT_EQ(Global::getDeviceIdentifier(), "DEV-4711");
    EXPECT_EQ(Global::appID(), 13);
    EXPECT_EQ(Global::getAllRingtones(),
        (*fnd::plist::readFile(
            host("/var/mobile/Media/iTunes_Control/iTunes/Ringtones.plist")))["Ringtones"]);
    // If the entry were absent, both sides above could be null and still be equal; this makes sure
    // that there is a dictionary.
    EXPECT_TRUE(Global::getAllRingtones().isDictionary());
}

TEST_F(GlobalTest, UUIDIsMadeOnceAndKeptAcrossRuns)
{
    const string made = Global::getUUID();
    // The usual text form: 32 hexadecimal digits and 4 hyphens. The next check wants the letters
    // in upper case.
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(made.find_first_of("abcdef"), string::npos);
    EXPECT_EQ(Global::getUUID(), made);
    // These two make a new id at each call, unlike getUUID(), which keeps its first one.
    EXPECT_NE(Global::GetUUID(), Global::createUUID());
    // After reopening, the id has to come from what was stored.
    root().reopen();
    EXPECT_EQ(Global::getUUID(), made);
}

// --- Check-in --------------------------------------------------------------------------------------------

TEST_F(GlobalTest, CheckInKeysInTheUserDefaults)
{
    EXPECT_FALSE(Global::isCheckinSuccessed());
    Global::saveCheckinSuccessed();
    // The flag is kept as the text "1", not as a boolean or a number.
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("CheckinSuccessed_mirdal"), fnd::Value("1"));
    EXPECT_TRUE(Global::isCheckinSuccessed());

    // 2011-03-13 15:06:40 in Beijing.
    env().setWallTime(1300000000.0);
    // With none the current time is saved as formatted text; a given text is saved as it is. The
    // two go to separate places, since both can be read back below.
    Global::saveCheckDate(nullopt);
    Global::saveCheckDate("1299990000000");
    root().reopen(); // the values were written out
    // True asks for the formatted time and false for the text that was passed in.
    EXPECT_EQ(Global::getLastCheckData(true), optional<string>("2011-03-13 15:06:40"));
    EXPECT_EQ(Global::getLastCheckData(false), optional<string>("1299990000000"));
    EXPECT_EQ(Global::getCurrentTimeStr(), "20110313150640");
    EXPECT_EQ(Global::getTimeWithSecs(1300000000.0), "2011-03-13");
    EXPECT_EQ(Global::getTimeStrWithDate(fnd::Date {1300000000.0}, "MM-dd HH:mm"), "03-13 15:06");
}

TEST_F(GlobalTest, NewFeaturesShowUntilThisVersionWasShown)
{
    // With no version stored yet the new features are shown.
    EXPECT_TRUE(Global::hasShowNewFeatures());
    fnd::UserDefaults::standard().setObject("0.9", "_last_cur_version");
    EXPECT_TRUE(Global::hasShowNewFeatures());
    // An empty bundle version would make the last check compare two empty texts, so this stops the
    // test first.
    ASSERT_FALSE(fnd::Bundle::main().version().empty());
    fnd::UserDefaults::standard().setObject(fnd::Bundle::main().version(), "_last_cur_version");
    EXPECT_FALSE(Global::hasShowNewFeatures());
}

// --- Texts -----------------------------------------------------------------------------------------------

TEST_F(GlobalTest, CharNumberCountsTheNonZeroBytesOfUTF16)
{
    // Each UTF-16 unit gives up to two non-zero bytes: "a" is 0061 and counts 1, 中 is 4E2D and
    // counts 2, so "a中" gives 3. Characters outside the basic plane count both surrogates, hence
    // up to 4.
    const std::vector<std::pair<string, std::int32_t>> cases {
        {"", 0}, {"ab", 2}, {"中文", 4}, {"a中", 3}, {"\xC4\x80", 1}, // U+0100: its low byte is zero
        {"一", 1}, // U+4E00 too
        {"\xF0\x9F\x98\x80", 3}, // U+1F600 is D83D DE00
        {"\xF0\x9F\x98\x81", 4}, // U+1F601 is D83D DE01
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Global::charNumber(text), expected) << text;
}

TEST_F(GlobalTest, SearchResultIsACaseBlindPrefixTest)
{
    struct Case {
        const char *text, *search;
        bool expected;
    };
    // Ä against ä shows that case is ignored beyond ASCII. A search text longer than the text
    // fails, a match in the middle ("bc" in "abc") does not count, and an empty search text
    // matches.
    const std::vector<Case> cases {
        {"Hello World", "hello", true},
        {"hello", "HELLO", true},
        {"Ärger", "ä", true},
        {"铃声大全", "铃声", true},
        {"he", "hello", false},
        {"abc", "abd", false},
        {"abc", "bc", false},
        {"abc", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Global::searchResult(c.text, c.search), c.expected) << c.text << " / " << c.search;
}

TEST_F(GlobalTest, SetupCategoryNames)
{
    // Only 1 to 3 have names; the values on either side give an empty text rather than an error.
    const std::vector<std::pair<std::int32_t, string>> cases {
        {0, ""}, {1, "来电铃声"}, {2, "短信铃声"}, {3, "彩铃"}, {4, ""}, {-1, ""}};
    for (const auto& [category, name] : cases) {
        Global::setSetupCategory(category);
        EXPECT_EQ(Global::getCurrentSetupCategoryName(), name) << category;
    }
    EXPECT_EQ(Global::getSelRecoID(), -1);
}

// --- Analytics and notices -------------------------------------------------------------------------------

TEST_F(GlobalTest, AnalyticsGoToTheRecorder)
{
    // The page name goes in without a slash and is recorded with one in front.
    Global::trackPageview("RingList");
    Global::trackEvent("ring", "play", "label1");
    Global::setCustomVariableAtIndex(2, "carrier", "中国移动");
    EXPECT_EQ(dev::Analytics::shared().pageViews(), std::vector<string> {"/RingList"});
    const auto events = dev::Analytics::shared().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["category"], fnd::Value("ring"));
    EXPECT_EQ(events[0]["action"], fnd::Value("play"));
    EXPECT_EQ(events[0]["label"], fnd::Value("label1"));
    // trackEvent() takes no value, so the recorder gets 0.
    EXPECT_EQ(events[0]["value"], fnd::Value(0));
    const auto variables = dev::Analytics::shared().journal().entries("customVariable");
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0]["index"], fnd::Value(2));
    EXPECT_EQ(variables[0]["value"], fnd::Value("中国移动"));
}

TEST_F(GlobalTest, TodoMsgShowsTheSystemAlert)
{
    Global::todoMsg("设置成功");
    const auto& alerts = ui::AlertView::history();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "设置成功");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<string> {"确定"});
    EXPECT_TRUE(alerts[0]->isVisible());
}

// --- Unpacking -------------------------------------------------------------------------------------------

struct Entry {
    string name;
    string bytes;
    unsigned long unixMode {0}; // 0: none recorded
};

// Writes a real archive with the zip writer; entries are stored uncompressed so that a test can damage
// their bytes in place.
bool makeZip(const string& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // Collects the result of all steps. After the first failure the && chain below skips the
    // remaining writes, but the archive is still closed at the end.
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info {};
        // The zip format keeps a Unix mode in the upper 16 bits of the external attributes, which
        // is where a link can be told from a plain file.
        info.external_fa = e.unixMode << 16;
        // The upper byte names the system that made the entry, 3 for Unix, and so tells a reader
        // to take the mode seriously. The lower byte, 20, is format version 2.0.
        const unsigned long madeBy = e.unixMode ? (3ul << 8) | 20 : 20;
        ok = ok
            && zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                   -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose() stands first so that it also runs when a write failed, and the file handle is let
    // go.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Puts an earlier update of two files in place before each test, so that a replaced folder, a
// merged one and an untouched one can be told apart.
class GlobalUnzipTest : public GlobalTest {
protected:
    void SetUp() override
    {
        GlobalTest::SetUp();
        package = Global::localRecordsPath() + "/velquin_upgrade_pgk.zip";
        target = "/Applications/Tovrask.app/update";
        fs::create_directories(host(Global::localRecordsPath()));
        // An earlier update is in place.
        writeHostFile(host(target + "/top.txt"), "old top");
        // No archive used here contains this name, so it can only survive if the old folder was
        // kept or merged into.
        writeHostFile(host(target + "/stale.txt"), "old stale");
    }
    // The folders next to the target: the target itself and nothing left over.
    std::vector<string> besideTarget()
    {
        std::vector<string> names;
        for (const auto& item : fs::directory_iterator(fs::path(host(target)).parent_path()))
            names.push_back(item.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectOldUpdateUntouched()
    {
        EXPECT_EQ(readHostFile(host(target + "/top.txt")), "old top");
        EXPECT_EQ(readHostFile(host(target + "/stale.txt")), "old stale");
        // Exactly two entries: the contents checked above are unchanged and nothing new was added
        // beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(host(target)), fs::directory_iterator()), 2);
        // A working or backup folder left next to the target would show up here.
        EXPECT_EQ(besideTarget(), std::vector<string> {"update"});
    }
    // pkg/sub has no entry of its own, so the unpacker must make it for deep.txt. pkg/empty/ holds
    // no file, so it only appears if folder entries are honoured.
    const std::vector<Entry> goodEntries {
        {"top.txt", "new top"},
        {"pkg/", ""},
        {"pkg/sub/deep.txt", "deep bytes"},
        {"pkg/empty/", ""},
    };
    string package, target;
};

TEST_F(GlobalUnzipTest, UnpacksNestedFoldersAndReplacesTheEarlierUpdate)
{
    ASSERT_TRUE(makeZip(host(package), goodEntries));
    bool result = false;
    // The update worker unpacks off the main thread.
    std::thread worker([&] { result = Global::doUnzipWith(package, target); });
    // The result is read only after join(), which makes the worker's write visible to this thread.
    worker.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(readHostFile(host(target + "/top.txt")), "new top");
    EXPECT_EQ(readHostFile(host(target + "/pkg/sub/deep.txt")), "deep bytes");
    EXPECT_TRUE(fs::is_directory(host(target + "/pkg/empty")));
    // The new folder takes the old one's place as a whole; files that only the old one had are
    // gone.
    EXPECT_FALSE(fs::exists(host(target + "/stale.txt")));
    EXPECT_EQ(besideTarget(), std::vector<string> {"update"});
}

TEST_F(GlobalUnzipTest, MakesAMissingTargetFolder)
{
    ASSERT_TRUE(makeZip(host(package), goodEntries));
    // Several parent folders are absent as well, not just the last one.
    const string fresh = "/var/mobile/Library/new/place/update";
    ASSERT_TRUE(Global::doUnzipWith(package, fresh));
    EXPECT_EQ(readHostFile(host(fresh + "/pkg/sub/deep.txt")), "deep bytes");
}

TEST_F(GlobalUnzipTest, RefusesEntriesThatLeaveTheFolder)
{
    struct Case {
        const char* what;
        Entry bad;
    };
    // Both parent cases end one level above the target: pkg/../../escaped.txt goes into pkg and
    // then up twice. The link has a harmless name and is refused for its mode alone; its bytes are
    // the place it points to.
    const std::vector<Case> cases {
        {"parent", {"../escaped.txt", "x"}},
        {"nested parent", {"pkg/../../escaped.txt", "x"}},
        {"absolute", {"/escaped.txt", "x"}},
        {"link", {"pkg/link", "/etc/passwd", S_IFLNK | 0777}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries = goodEntries;
        // The bad entry comes last, after entries that are fine by themselves, so accepting those
        // as they come and stopping here would already have changed the target.
        entries.push_back(c.bad);
        // Each case starts from a new archive file.
        fs::remove(host(package));
        ASSERT_TRUE(makeZip(host(package), entries));
        EXPECT_FALSE(Global::doUnzipWith(package, target));
        expectOldUpdateUntouched();
        // Where the two parent cases would land; the next check covers the absolute one, at the
        // root of the phone's file tree.
        EXPECT_FALSE(fs::exists(fs::path(host(target)).parent_path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists(host("/escaped.txt")));
    }
}

TEST_F(GlobalUnzipTest, MissingOrDamagedArchiveGivesNo)
{
    ASSERT_TRUE(makeZip(host(package), goodEntries));
    const string whole = readHostFile(host(package));
    string flipped = whole;
    // Entries are stored uncompressed, so their text can be found in the archive. One changed
    // letter keeps all lengths and offsets right and only the entry's checksum no longer fits.
    const auto at = flipped.find("deep bytes");
    ASSERT_NE(at, string::npos);
    flipped[at] = 'D';
    struct Case {
        const char* what;
        optional<string> bytes; // none: no file
    };
    // The damage lies at different depths: no file, no zip structure, no bytes at all, a cut that
    // loses the central directory at the end, and a sound structure around one wrong byte.
    const std::vector<Case> cases {
        {"missing", nullopt},
        {"not an archive", string("this is not a zip archive at all")},
        {"empty file", string()},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"damaged entry", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(host(package));
        if (c.bytes)
            writeHostFile(host(package), *c.bytes);
        EXPECT_FALSE(Global::doUnzipWith(package, target));
        // Checked after each case, so a target changed by one kind of damage is not blamed on the
        // next.
        expectOldUpdateUntouched();
    }
    fs::remove(host(package));
    EXPECT_FALSE(Global::doUnzipWith(package, "/var/mobile/Library/never/made"));
    // A failed unpacking must not leave folders behind either: not even the first parent of the
    // target may have been made.
    EXPECT_FALSE(fs::exists(host("/var/mobile/Library/never")));
}

} // namespace
