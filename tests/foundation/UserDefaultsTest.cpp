/*
 * These tests drive the shared defaults object through setters, typed getters and synchronize(),
 * then check what it answers and what its property list file holds. Setters change only values in
 * memory. A test calls synchronize() to reach the disk and root().reopen() to make the next read
 * come from the file, so the order of those two calls decides what survives. The file's inode
 * shows whether a write took place.
 */
#include "foundation/UserDefaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Settings.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

class UserDefaultsTest : public support::DeviceTest {
protected:
    fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }
    // A whole-file write puts a new file in place: another inode.
    ino_t fileIdentity()
    {
        struct stat st { };
        // A missing file gives 0, which is why a caller checks for a nonzero identity before
        // comparing two of them.
        return ::stat(defaults().path().c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(UserDefaultsTest, GettersCoerceWithFoundationRules)
{
    struct Case {
        const char* key;
        fnd::Value value;
        std::int64_t integer;
        bool boolean;
        std::optional<std::string> text;
    };
    // The getters may disagree about one value: "YES" is true as a bool but 0 as an integer, and
    // 2.75 truncates to 2. An array has no text at all, so its expected text is nullopt rather
    // than an empty string.
    const Case cases[] = {
        {"digits", "12abc", 12, true, "12abc"},
        {"yes", "YES", 0, true, "YES"},
        {"no", "no", 0, false, "no"},
        {"number", 5, 5, true, "5"},
        {"real", 2.75, 2, true, "2.75"},
        {"flag", true, 1, true, "1"},
        {"list", fnd::Value::array({1}), 0, false, std::nullopt},
    };
    // All values are stored before the first one is read, so each key in the table must be
    // distinct.
    for (const auto& c : cases)
        defaults().setObject(c.value, c.key);
    for (const auto& c : cases) {
        EXPECT_EQ(defaults().objectForKey(c.key), c.value) << c.key;
        EXPECT_EQ(defaults().integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults().boolForKey(c.key), c.boolean) << c.key;
        EXPECT_EQ(defaults().stringForKey(c.key), c.text) << c.key;
    }
    // An absent key reads as null, 0, false or nullopt, depending on the getter, and needs no
    // check beforehand.
    EXPECT_TRUE(defaults().objectForKey("absent").isNull());
    EXPECT_EQ(defaults().integerForKey("absent"), 0);
    EXPECT_FALSE(defaults().boolForKey("absent"));
    EXPECT_EQ(defaults().stringForKey("absent"), std::nullopt);
}

TEST_F(UserDefaultsTest, OnlySynchronizeWritesAndKindsSurviveTheFile)
{
    defaults().setObject("2.0", "_last_cur_version");
    defaults().setInteger(7, "count");
    defaults().setBool(true, "flag");
    // Reopening without synchronize() drops the three values just set, so they have to be set
    // again below.
    root().reopen();
    EXPECT_TRUE(defaults().objectForKey("count").isNull()) << "written without synchronize";

    defaults().setObject("2.0", "_last_cur_version");
    defaults().setInteger(7, "count");
    defaults().setBool(true, "flag");
    ASSERT_TRUE(defaults().synchronize());
    const std::string file = defaults().path();
    root().reopen();
    EXPECT_EQ(defaults().objectForKey("_last_cur_version"), fnd::Value("2.0"));
    // The kind must survive as well as the value: a bool that came back as the integer 1 would
    // still pass a boolForKey() check.
    EXPECT_TRUE(defaults().objectForKey("count").isInteger());
    EXPECT_TRUE(defaults().objectForKey("flag").isBool());

    const auto stored = fnd::plist::readFile(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["count"], fnd::Value(7));

    defaults().removeObjectForKey("count");
    // Setting a null value acts as a removal: after the reopen "flag" is as absent as "count",
    // while the untouched key is still there.
    defaults().setObject(fnd::Value(), "flag");
    ASSERT_TRUE(defaults().synchronize());
    root().reopen();
    EXPECT_TRUE(defaults().objectForKey("count").isNull());
    EXPECT_TRUE(defaults().objectForKey("flag").isNull());
    EXPECT_EQ(defaults().objectForKey("_last_cur_version"), fnd::Value("2.0"));
}

TEST_F(UserDefaultsTest, SettingTheValueAKeyHoldsIsNoChangeToWrite)
{
    defaults().setObject("1", "CheckinSuccessed_mirdal");
    defaults().setBool(false, "OnlyUserOnWifi");
    ASSERT_TRUE(defaults().synchronize());
    const ino_t written = fileIdentity();
    ASSERT_NE(written, 0u);

    // Equal values of the same kind leave nothing to write, so this synchronize() succeeds and the
    // inode stays the same.
    defaults().setObject("1", "CheckinSuccessed_mirdal");
    defaults().setBool(false, "OnlyUserOnWifi");
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_EQ(fileIdentity(), written);

    // The integer 1 is not the text "1": a change, written and read back as an integer.
    defaults().setInteger(1, "CheckinSuccessed_mirdal");
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_NE(fileIdentity(), written);
    root().reopen();
    EXPECT_TRUE(defaults().objectForKey("CheckinSuccessed_mirdal").isInteger());
}

TEST_F(UserDefaultsTest, FileLivesInTheApplicationsPreferences)
{
    const std::string expected
        = root().hostPath("/var/mobile/Library/Preferences/com.velquin.ringtone.plist");
    EXPECT_EQ(defaults().path(), expected);
    defaults().setObject("1", "load_sys_down_ringtones");
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
}

TEST_F(UserDefaultsTest, GlobalDomainFollowsTheProfileUnlessTheApplicationSetsTheKey)
{
    // A key the application has not set is answered from the global domain. Changing the Language
    // setting to "en" shows up in the next read, until the application stores its own list, which
    // then wins with "fr".
    EXPECT_EQ(defaults().objectForKey("AppleLanguages")[0], fnd::Value("zh-Hans"));
    EXPECT_EQ(defaults().stringForKey("SBFormattedPhoneNumber"), "13800000000");
    fnd::Settings::shared().set("Language", "en");
    EXPECT_EQ(defaults().objectForKey("AppleLanguages")[0], fnd::Value("en"));
    defaults().setObject(fnd::Value::array({"fr"}), "AppleLanguages");
    EXPECT_EQ(defaults().objectForKey("AppleLanguages")[0], fnd::Value("fr"));
    EXPECT_TRUE(defaults().dictionaryRepresentation().contains("AppleLanguages"));
    // The dictionary holds the application's own keys only: the phone number can be read by key
    // above, yet is not listed here.
    EXPECT_FALSE(defaults().dictionaryRepresentation().contains("SBFormattedPhoneNumber"));
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAside)
{
    const std::string file = defaults().path();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reopen reads it.
    std::ofstream(file, std::ios::trunc) << "not a property list";
    root().reopen();
    EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
    // The unreadable content moves to a ".bad" file and the defaults start empty. The next
    // synchronize() then writes a file that parses again.
    EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
    defaults().setObject("x", "k");
    EXPECT_TRUE(defaults().synchronize());
    EXPECT_TRUE(fnd::plist::readFile(file).has_value());
}

} // namespace
