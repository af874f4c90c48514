/*
 * Lists, sizes, removes and dates files under the Caches folder, using a real tree on disk. SetUp
 * writes six files of different sizes, so a wrong sum hints at which file was counted or missed.
 * Paths are given both relative to Caches and absolute, and both forms must reach the same file.
 * The removal tests also need a file that resists deletion, which a helper object arranges for as
 * long as it lives. Where the file system cannot do that, the test is skipped.
 */
#include "network/FileDateUtil.h"

#include "support/TestRoot.h"

#include "device/DeviceRoot.h"
#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Names = std::optional<std::vector<std::string>>;

class FileDateUtilTest : public support::DeviceTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the Caches path is read from the current device root right
        // after it. The path must in turn be set before the first put().
        support::DeviceTest::SetUp();
        caches = dev::DeviceRoot::current().cachesPath();
        // A tree with nested folders, a name in other letter case and a folder that carries the extension.
        put("Tones/a.m4r", 3);
        put("Tones/b.caf", 5);
        put("Tones/sub/c.m4r", 7);
        put("Tones/sub/deeper/d.M4R", 11);
        put("Tones/x.m4r/e.txt", 13);
        put("Tones/noext", 17);
    }

    // Writes a file of the given size below Caches and makes its folders first. "Tones/sub/c.m4r"
    // is cut at the last slash, so "Tones/sub" is created. A failed ASSERT here leaves only this
    // method, not the caller.
    void put(const std::string& relative, std::size_t size)
    {
        const std::string path = caches + "/" + relative;
        ASSERT_TRUE(fnd::files::createDirectories(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(fnd::files::write(path, std::string(size, 'x')));
    }

    bool exists(const std::string& relative) const { return fnd::files::exists(caches + "/" + relative); }

    std::string caches;
};

TEST_F(FileDateUtilTest, ListsRegularFilesByExtensionThroughEveryFolder)
{
    struct Case {
        std::vector<std::string> exts;
        Names names;
    };
    // Names are relative to the listed folder and compared in order. "m4r" matches neither d.M4R,
    // because letter case counts, nor the folder x.m4r, whose e.txt appears only under "txt". No
    // match, or no extension at all, gives nullopt and not an empty list.
    const Case cases[] = {
        {{"m4r"}, std::vector<std::string> {"a.m4r", "sub/c.m4r"}},
        {{"m4r", "caf"}, std::vector<std::string> {"a.m4r", "b.caf", "sub/c.m4r"}},
        {{"M4R"}, std::vector<std::string> {"sub/deeper/d.M4R"}},
        {{"txt"}, std::vector<std::string> {"x.m4r/e.txt"}},
        {{"wav"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDateUtil::getAllFileName("Tones", c.exts), c.names) << testing::PrintToString(c.exts);
    // The one-extension form, with an absolute folder.
    EXPECT_EQ(
        FileDateUtil::getAllFileName(caches + "/Tones", "caf"), Names(std::vector<std::string> {"b.caf"}));
}

TEST_F(FileDateUtilTest, ListingAMissingFolderCreatesIt)
{
    // The result is the same as for a folder without matches; the side effect is that the parent
    // "New" is made as well.
    EXPECT_EQ(FileDateUtil::getAllFileName("New/Deep", "m4r"), std::nullopt);
    EXPECT_TRUE(fnd::files::isDirectory(caches + "/New/Deep"));
}

TEST_F(FileDateUtilTest, SizesCountFilesOnly)
{
    EXPECT_EQ(FileDateUtil::getFileSizeWithPath("Tones/sub/c.m4r"), 7u);
    EXPECT_EQ(FileDateUtil::getFileSizeWithPath(caches + "/Tones/b.caf"), 5u);
    // A missing file counts as 0 and is not told apart from an empty one.
    EXPECT_EQ(FileDateUtil::getFileSizeWithPath("Tones/missing.m4r"), 0u);
    // 56 bytes in all: every file in the tree, whatever its extension or depth, and nothing for
    // the folders themselves.
    EXPECT_EQ(FileDateUtil::getDirSize("Tones"), 3u + 5 + 7 + 11 + 13 + 17);
    EXPECT_EQ(FileDateUtil::getDirSize("Tones/sub"), 7u + 11);
    // 10 bytes, from a.m4r and sub/c.m4r. The 11 bytes of d.M4R stay out, as the extension is
    // matched with its letter case.
    EXPECT_EQ(FileDateUtil::getAllFileSize("Tones", {"m4r"}), 3u + 7);
    EXPECT_EQ(FileDateUtil::getAllFileSize("Tones", {"wav"}), 0u);
}

TEST_F(FileDateUtilTest, SizesAreSixtyFourBit)
{
    // A sparse file past 4 GiB takes no room on disk.
    const std::string path = caches + "/Tones/big.m4r";
    // truncate() needs an existing file, so one byte is written before it is stretched.
    ASSERT_TRUE(fnd::files::write(path, std::string("x")));
    // The LL matters, as 5 << 30 does not fit an int. The size is 5368709120 bytes; cut to 32 bits
    // it would read 1073741824.
    ASSERT_EQ(::truncate(fnd::files::resolve(path).c_str(), (5LL << 30)), 0);
    EXPECT_EQ(FileDateUtil::getFileSizeWithPath(path), 5ULL << 30);
    EXPECT_EQ(FileDateUtil::getAllFileSize("Tones", {"m4r"}), (5ULL << 30) + 3 + 7);
}

TEST_F(FileDateUtilTest, RemoveAllFileRemovesListedFilesAndNoFolder)
{
    // Takes a.m4r, b.caf and sub/c.m4r. The checks below show the limits: d.M4R differs in letter
    // case, e.txt lies in a folder that merely looks like a match, and noext has no extension.
    EXPECT_TRUE(FileDateUtil::removeAllFile("Tones", {"m4r", "caf"}));
    EXPECT_FALSE(exists("Tones/a.m4r"));
    EXPECT_FALSE(exists("Tones/b.caf"));
    EXPECT_FALSE(exists("Tones/sub/c.m4r"));
    EXPECT_TRUE(exists("Tones/sub/deeper/d.M4R"));
    EXPECT_TRUE(exists("Tones/x.m4r/e.txt"));
    EXPECT_TRUE(exists("Tones/noext"));
    // Nothing listed is no success.
    EXPECT_FALSE(FileDateUtil::removeAllFile("Tones", {"m4r"}));
}

// A file that cannot be removed, as long as the object lives: its folder is read-only for an ordinary user;
// root removes anything, so the file is marked immutable instead (which needs a file system that keeps the
// flag).
class Unremovable {
public:
    explicit Unremovable(std::string path)
        : m_path(std::move(path))
        , m_folder(m_path.substr(0, m_path.rfind('/')))
    {
        // Deleting a file needs write permission on its folder, not on the file, so the folder is
        // what gets locked. Permission bits do not stop root.
        if (::geteuid() != 0) {
            m_held = ::chmod(m_folder.c_str(), 0555) == 0;
            return;
        }
        m_held = setImmutable(true);
    }
    ~Unremovable()
    {
        // Nothing was changed if the lock failed, so there is nothing to undo. Otherwise the lock
        // has to go, or later cleaning of the folder would fail too.
        if (!m_held)
            return;
        if (::geteuid() != 0)
            ::chmod(m_folder.c_str(), 0755);
        else
            setImmutable(false);
    }
    bool held() const { return m_held; }

private:
    // Reads the flags, changes one bit and writes them back, so that the file's other flags
    // survive.
    bool setImmutable(bool on) const
    {
        // Read-only is enough for the ioctl, and it is needed for switching the flag off: an
        // immutable file cannot be opened for writing.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Skipped if the flags could not be read; otherwise a set built from 0 would replace the
        // real ones.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    // Must stay declared before m_folder, which is computed from it: members are initialised in
    // the order of declaration.
    std::string m_path;
    std::string m_folder;
    bool m_held {false};
};

TEST_F(FileDateUtilTest, ARemovalThatFailsIsNoSuccess)
{
    // The two neighbours sort before and after "stuck", so in either direction a listing still has
    // a file to remove after the failure.
    put("Stuck/a.m4r", 3);
    put("Stuck/z.m4r", 3);
    put("Stuck/stuck.m4r", 3);
    // Declared in the test body, so the lock is released when the body ends, before TearDown.
    Unremovable stuck(fnd::files::resolve(caches + "/Stuck/stuck.m4r"));
    if (!stuck.held())
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    ASSERT_FALSE(FileDateUtil::removeFileWithPath("Stuck/stuck.m4r"));
    EXPECT_FALSE(FileDateUtil::removeAllFile("Stuck", {"m4r"})) << "one listed file stays";
    EXPECT_TRUE(exists("Stuck/stuck.m4r"));
    // For an ordinary user the whole folder is read-only, so the neighbours stay as well and only
    // root can see this.
    if (::geteuid() == 0) {
        // The others still go.
        EXPECT_FALSE(exists("Stuck/a.m4r"));
        EXPECT_FALSE(exists("Stuck/z.m4r"));
    }
}

TEST_F(FileDateUtilTest, RefreshIsNeededOnceTheFileIsAWholeSecondOlderThanTheDate)
{
    const std::string path = caches + "/Tones/a.m4r";
    const double ref = 1300000000.0;
    struct Case {
        double writtenBefore; // seconds before the reference date
        bool needRefresh;
    };
    // The age is cut to whole seconds: 0.999 becomes 0 and needs no refresh, 1.0 does. A file
    // written after the date, as with -5.0, is fresh.
    const Case cases[] = {{0.5, false}, {0.999, false}, {1.0, true}, {2.0, true}, {-5.0, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(support::setModificationTime(path, ref - c.writtenBefore));
        EXPECT_EQ(FileDateUtil::isNeedRefreshCacheData(path, fnd::Date {ref}), c.needRefresh)
            << c.writtenBefore;
        // The relative form is taken against the Caches folder.
        EXPECT_EQ(FileDateUtil::isNeedRefreshCacheData("Tones/a.m4r", fnd::Date {ref}), c.needRefresh);
    }
    // Without a file there is nothing to reuse, so a refresh is needed.
    EXPECT_TRUE(FileDateUtil::isNeedRefreshCacheData("Tones/missing", fnd::Date {ref}));
    // Second minus first is -1.5, cut toward zero to -1; rounding down would give -2.
    EXPECT_EQ(FileDateUtil::compDateWithSecond(fnd::Date {10.0}, fnd::Date {8.5}), -1);
}

} // namespace
