/*
 * Stores, reads and removes items in the shared keychain, each addressed by a service and an
 * account, and checks the single file that holds them. The file lies under the test's device root,
 * and root().reopen() stands between a write and the reads that must find it on disk. The tests
 * also look at the file itself: its mode, its neighbours, and what becomes of it when its content
 * is damaged.
 */
#include "foundation/Keychain.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

class KeychainTest : public support::DeviceTest {
protected:
    fnd::Keychain& keychain() { return fnd::Keychain::shared(); }

    // Gives the permission bits alone, or 0 when the file cannot be examined, so a missing file
    // never passes for 0600.
    unsigned fileMode()
    {
        struct stat st { };
        if (::stat(keychain().path().c_str(), &st) != 0)
            return 0;
        return st.st_mode & 0777;
    }
};

TEST_F(KeychainTest, ItemsByServiceAndAccountSurviveAReopen)
{
    // Zero bytes at the start and the end show that the length is kept and nothing stops at a NUL.
    const fnd::Data binary {0x00, 0xFF, 0x10, 0x00};
    ASSERT_TRUE(keychain().setText("Velquin", "user", "{\"uid\":\"7\"}"));
    ASSERT_TRUE(keychain().setText("Velquin", "other", "second"));
    ASSERT_TRUE(keychain().setData("Facebook", "user", binary));
    // Same service and account as before, so this replaces the item instead of adding a second
    // one.
    ASSERT_TRUE(keychain().setText("Velquin", "other", "replaced"));
    root().reopen();

    EXPECT_EQ(keychain().text("Velquin", "user"), "{\"uid\":\"7\"}");
    EXPECT_EQ(keychain().text("Velquin", "other"), "replaced");
    EXPECT_EQ(keychain().data("Facebook", "user"), binary);
    EXPECT_EQ(keychain().data("Facebook", "other"), std::nullopt);
    EXPECT_EQ(keychain().text("Nobody", "user"), std::nullopt);
    // The accounts come back sorted, although user was stored first.
    EXPECT_EQ(keychain().accounts("Velquin"), (std::vector<std::string> {"other", "user"}));

    // The result tells whether there was an item to remove, so the second call gives false.
    EXPECT_TRUE(keychain().remove("Velquin", "user"));
    EXPECT_FALSE(keychain().remove("Velquin", "user"));
    EXPECT_FALSE(keychain().remove("Nobody", "user"));
    root().reopen();
    EXPECT_EQ(keychain().text("Velquin", "user"), std::nullopt);
    EXPECT_EQ(keychain().text("Velquin", "other"), "replaced");
}

TEST_F(KeychainTest, FileIsOwnerOnlyWhateverTheUmask)
{
    // A zero mask takes no permission bits away, so 0600 must come from the keychain itself. The
    // mask belongs to the whole process and is put back before an assertion can leave the test.
    const mode_t previous = ::umask(0);
    const bool stored = keychain().setText("Velquin", "password", "secret");
    ::umask(previous);
    ASSERT_TRUE(stored);
    EXPECT_EQ(keychain().path(), root().hostPath("/var/Keychains/keychain.plist"));
    EXPECT_EQ(fileMode(), 0600u);
    // No temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
        std::filesystem::directory_iterator(std::filesystem::path(keychain().path()).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(KeychainTest, DamagedFileIsKeptAsideAndTheKeychainStartsEmpty)
{
    ASSERT_TRUE(keychain().setText("Velquin", "user", "x"));
    const std::string file = keychain().path();
    // The stream is a temporary and closes at the end of this statement, so the garbage is in the
    // file before the reopen.
    std::ofstream(file, std::ios::trunc) << "garbage";
    root().reopen();
    EXPECT_EQ(keychain().text("Velquin", "user"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
    // The damaged file was moved aside, so this write makes a new one, which must get the
    // owner-only mode again.
    EXPECT_TRUE(keychain().setText("Velquin", "user", "y"));
    EXPECT_EQ(fileMode(), 0600u);
}

} // namespace
