/*
 * Runs the file functions against a real temporary folder and checks both their results and what
 * is left on disk. After most writes the folder is listed as well, since a forgotten temporary
 * file or side copy would show up there. Failures are provoked with real means: a file size limit
 * stands in for a full disk, and missing folders or folders in the way make other calls fail. The
 * tests also tell three ways of writing apart: plain, atomic by replacing the file, and in place,
 * which keeps the same file.
 */
#include "foundation/Files.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace files = fnd::files;
using Names = std::vector<std::string>;

class Files : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths below a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    // Tells a file rewritten in place, which keeps its number, from one replaced by a new file.
    static ino_t inode(const std::string& p)
    {
        struct stat st { };
        ::stat(p.c_str(), &st);
        return st.st_ino;
    }
    // The mask drops the bits for the kind of file and keeps the permissions, so results compare
    // directly with values such as 0640.
    static mode_t mode(const std::string& p)
    {
        struct stat st { };
        ::stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
    // Runs `write` while no file may grow beyond `limit` bytes: a disk that fills up in the middle of a
    // write.
    static bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& write)
    {
        struct rlimit old { };
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Going over the limit raises this signal, which ends the process by default. With it
        // ignored, the write call fails with an error that the tested code has to handle.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        small.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The result is kept until the limit and the handler are back, because both apply to the
        // whole process and would disturb later writes.
        bool ok = write();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return ok;
    }

    // Has to stay above m_dir, which is initialised from it; members are set up in the order of
    // their declaration.
    support::TemporaryFolder m_folder {"fnd-files"};
    const std::string m_dir = m_folder.path();
};

TEST_F(Files, RelativePathsAreRefusedAndTheCurrentFolderStays)
{
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // A source that exists, so that copy and move below can only fail because of their relative
    // target.
    ASSERT_TRUE(files::write(path("src"), "s"));
    for (const std::string rel : {"rel-fnd-test/x", "", "./x", "x"}) {
        SCOPED_TRACE(rel);
        EXPECT_FALSE(files::createDirectories(rel));
        EXPECT_FALSE(files::write(rel, "a"));
        EXPECT_FALSE(files::writeAtomically(rel, "a"));
        EXPECT_FALSE(files::writeInPlace(rel, "a"));
        EXPECT_FALSE(files::read(rel));
        EXPECT_FALSE(files::attributes(rel));
        EXPECT_FALSE(files::remove(rel));
        EXPECT_FALSE(files::copy(path("src"), rel));
        EXPECT_FALSE(files::move(path("src"), rel));
        EXPECT_FALSE(files::moveAside(rel));
        EXPECT_TRUE(files::list(rel).empty());
    }
    EXPECT_FALSE(files::exists("rel-fnd-test"));
    // Asks the standard library too, so that the answer does not rest on the functions under test.
    EXPECT_FALSE(std::filesystem::exists("rel-fnd-test"));
    // The source is still there, so the refused moves did not take it away.
    EXPECT_EQ(files::list(m_dir), Names {"src"});
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(Files, CreateDirectoriesMakesEveryMissingLevel)
{
    EXPECT_TRUE(files::createDirectories(path("a/b/c")));
    EXPECT_TRUE(files::isDirectory(path("a/b/c")));
    // A folder that already exists counts as success, also with a slash at the end.
    EXPECT_TRUE(files::createDirectories(path("a/b/c/")));
    ASSERT_TRUE(files::write(path("a/file"), "x"));
    // A regular file in the path makes the call fail, whether it is a middle level or the last
    // one; the file itself stays.
    EXPECT_FALSE(files::createDirectories(path("a/file/d")));
    EXPECT_FALSE(files::createDirectories(path("a/file")));
    EXPECT_TRUE(files::exists(path("a/file")));
    EXPECT_FALSE(files::isDirectory(path("a/file")));
}

TEST_F(Files, AttributesGiveSizeKindAndDates)
{
    const std::string big = path("big");
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 5'000'000'000LL), 0); // sparse: past 32 bits without using the space
        // Access and modification time. Half a second is exact in binary, so the fraction can be
        // compared below without rounding errors.
        const struct timespec times[2] = {{1300000000, 500000000}, {1300000000, 500000000}};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    auto a = files::attributes(big);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, files::Attributes::Kind::RegularFile);
    EXPECT_EQ(a->size, 5'000'000'000ULL);
    EXPECT_EQ(files::fileSize(big), 5'000'000'000ULL);
    EXPECT_DOUBLE_EQ(a->modified.secondsSince1970, 1300000000.5);
    // The birth time where it is kept (after the back-dated modification), else the modification time.
    EXPECT_GE(a->created.secondsSince1970, a->modified.secondsSince1970);

    ASSERT_TRUE(files::createDirectories(path("d")));
    EXPECT_EQ(files::attributes(path("d"))->kind, files::Attributes::Kind::Directory);
    EXPECT_FALSE(files::attributes(path("missing")));
    EXPECT_FALSE(files::fileSize(path("missing")));
}

TEST_F(Files, ListingsAreSortedAndDoNotFollowLinks)
{
    const std::string outside = path("outside");
    ASSERT_TRUE(files::createDirectories(outside + "/deep"));
    ASSERT_TRUE(files::write(outside + "/deep/secret", "s"));
    const std::string root = path("root");
    ASSERT_TRUE(files::createDirectories(root + "/b/c"));
    ASSERT_TRUE(files::write(root + "/b/c/x.txt", "x"));
    ASSERT_TRUE(files::write(root + "/a.m4r", "a"));
    ASSERT_TRUE(files::write(root + "/.hidden", "h"));
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);

    // The plain listing names the link itself, while the recursive one leaves it out together with
    // everything behind it. Hidden files appear in both, and a folder comes before its contents.
    EXPECT_EQ(files::list(root), (Names {".hidden", "a.m4r", "b", "link"}));
    EXPECT_EQ(files::listRecursive(root), (Names {".hidden", "a.m4r", "b", "b/c", "b/c/x.txt"}));
    EXPECT_TRUE(files::list(path("missing")).empty());
    EXPECT_TRUE(files::list(root + "/a.m4r").empty());
    EXPECT_TRUE(files::listRecursive(path("missing")).empty());
}

TEST_F(Files, RemoveTakesTheWholeTreeButNotWhatLinksPointTo)
{
    const std::string outside = path("outside");
    ASSERT_TRUE(files::createDirectories(outside));
    ASSERT_TRUE(files::write(outside + "/keep", "k"));
    const std::string tree = path("tree");
    ASSERT_TRUE(files::createDirectories(tree + "/x/y"));
    ASSERT_TRUE(files::write(tree + "/x/y/f", "f"));
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/x/link").c_str()), 0);

    // The slash at the end must not matter. The link inside the tree is removed as a link, so the
    // file in the folder it points to survives.
    EXPECT_TRUE(files::remove(tree + "/"));
    EXPECT_FALSE(files::exists(tree));
    EXPECT_EQ(files::readText(outside + "/keep"), "k");
    // Removing something that is no longer there reports failure.
    EXPECT_FALSE(files::remove(tree));
    EXPECT_TRUE(files::remove(outside + "/keep"));
    EXPECT_FALSE(files::remove("/"));
}

TEST_F(Files, ReadAndWriteKeepEveryByte)
{
    // Zero bytes in the middle and at the end would be lost if the data were handled as a C
    // string.
    const fnd::Data bytes {0, 1, 0xff, '\n', 0};
    ASSERT_TRUE(files::write(path("bin"), bytes));
    EXPECT_EQ(files::read(path("bin")), bytes);
    // The new content is shorter than the old, except for bytes that would remain if the file were
    // not cut to its new length.
    ASSERT_TRUE(files::write(path("bin"), "shorter"));
    EXPECT_EQ(files::readText(path("bin")), "shorter");
    ASSERT_TRUE(files::write(path("empty"), ""));
    // An empty file reads as an empty text, which differs from the missing result for a file that
    // does not exist.
    EXPECT_EQ(files::readText(path("empty")), "");
    EXPECT_FALSE(files::read(path("missing")));
    EXPECT_FALSE(files::read(m_dir));
    EXPECT_FALSE(files::write(path("no-folder/x"), "x"));
}

TEST_F(Files, AtomicWriteReplacesTheFileAndLeavesNothingElse)
{
    const std::string file = path("Global.json");
    ASSERT_TRUE(files::writeAtomically(file, "old"));
    // Holds on to the old file itself rather than its name, so it shows whether the second write
    // replaced the file or overwrote it.
    int reader = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(files::writeAtomically(file, "new content"));

    // A reader that opened the old file keeps reading the old file, whole.
    char buf[16] = {};
    // Three bytes are the whole old content; the zeroed buffer then ends the text for the
    // comparison below.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "old");
    ::close(reader);
    EXPECT_EQ(files::readText(file), "new content");
    EXPECT_EQ(files::list(m_dir), Names {"Global.json"});
}

TEST_F(Files, AtomicWriteThatFailsLeavesTheOldFileAndNoTemporary)
{
    const std::string file = path("dl.plist");
    ASSERT_TRUE(files::writeAtomically(file, "old"));
    // 4096 bytes cannot fit under a limit of 16, so the write fails before anything may replace
    // the old file.
    EXPECT_FALSE(withFileSizeLimit(16, [&] { return files::writeAtomically(file, std::string(4096, 'n')); }));
    EXPECT_EQ(files::readText(file), "old");
    EXPECT_EQ(files::list(m_dir), Names {"dl.plist"});

    // The rename itself fails: a non-empty folder is in the way.
    ASSERT_TRUE(files::createDirectories(path("busy")));
    ASSERT_TRUE(files::write(path("busy/inside"), "i"));
    EXPECT_FALSE(files::writeAtomically(path("busy"), "x"));
    EXPECT_EQ(files::list(m_dir), (Names {"busy", "dl.plist"}));
    EXPECT_FALSE(files::writeAtomically(path("missing/x"), "x"));
}

TEST_F(Files, AtomicWriterShowsNothingUntilItCommits)
{
    const std::string file = path("ring.m4r");
    ASSERT_TRUE(files::write(file, "old"));
    // Whether or not the commit waits for the disk, the running system sees the same.
    for (auto durability : {files::Durability::Flushed, files::Durability::Eventual}) {
        SCOPED_TRACE(static_cast<int>(durability));
        files::AtomicWriter writer(file, files::Permissions::Default, durability);
        ASSERT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.append(std::string_view("new ")));
        EXPECT_TRUE(writer.append(fnd::Data {'b', 'y', 't', 'e', 's'}));
        EXPECT_EQ(files::readText(file), "old");
        EXPECT_TRUE(writer.commit());
        // A committed writer takes no more data; otherwise late bytes could reach a file that
        // readers already see.
        EXPECT_FALSE(writer.append(std::string_view("late")));
        EXPECT_EQ(files::readText(file), "new bytes");
        EXPECT_EQ(files::list(m_dir), Names {"ring.m4r"});
        // Puts the old content back for the next round and for the checks after the loop.
        ASSERT_TRUE(files::write(file, "old"));
    }

    // Given up, or gone before committing: the old file stays and the temporary file goes.
    {
        files::AtomicWriter aborted(file);
        ASSERT_TRUE(aborted.append(std::string_view("partial")));
        aborted.abort();
        EXPECT_FALSE(aborted.commit());
        // Neither committed nor aborted: its destructor runs at the end of this block and has to
        // remove the temporary file.
        files::AtomicWriter dropped(file);
        ASSERT_TRUE(dropped.append(std::string_view("partial")));
    }
    EXPECT_EQ(files::readText(file), "old");
    EXPECT_EQ(files::list(m_dir), Names {"ring.m4r"});

    // A disk that fills up: the failed piece ends the writer.
    files::AtomicWriter full(file);
    EXPECT_FALSE(withFileSizeLimit(16, [&] { return full.append(std::string(4096, 'n')); }));
    EXPECT_FALSE(full.commit());
    // The writer still exists here, so the temporary file went with the failed append or commit
    // and not with the destructor.
    EXPECT_EQ(files::list(m_dir), Names {"ring.m4r"});
    EXPECT_FALSE(files::AtomicWriter(path("missing/x")).isOpen());
}

TEST_F(Files, WritesKeepOrSetTheFileMode)
{
    const std::string kept = path("kept");
    ASSERT_TRUE(files::write(kept, "a"));
    // Differs from the 0644 that a new file gets under the usual mask, so a mode that was not
    // carried over would show.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_TRUE(files::writeAtomically(kept, "b"));
    EXPECT_EQ(mode(kept), 0640u);
    ASSERT_TRUE(files::writeInPlace(kept, "c"));
    EXPECT_EQ(mode(kept), 0640u);
    ASSERT_TRUE(files::write(kept, "d"));
    EXPECT_EQ(mode(kept), 0640u);

    // The mask belongs to the process and decides the mode of new files: 0666 without the bits of
    // 022 is 0644. A fixed value makes the results independent of the user's setting, which is put
    // back at the end.
    mode_t mask = ::umask(022);
    ASSERT_TRUE(files::writeAtomically(path("fresh"), "a"));
    EXPECT_EQ(mode(path("fresh")), 0644u);
    ASSERT_TRUE(files::writeAtomically(path("secret"), "a", files::Permissions::OwnerOnly));
    EXPECT_EQ(mode(path("secret")), 0600u);
    // A mode asked for explicitly wins over the one the existing file has, here 0640.
    ASSERT_TRUE(files::writeAtomically(kept, "e", files::Permissions::OwnerOnly));
    EXPECT_EQ(mode(kept), 0600u);
    ASSERT_TRUE(files::write(path("plain"), "a"));
    // Holds for the plain write as well, although the file already exists with wider permissions.
    ASSERT_TRUE(files::write(path("plain"), "b", files::Permissions::OwnerOnly));
    EXPECT_EQ(mode(path("plain")), 0600u);
    ::umask(mask);
}

TEST_F(Files, ReplacementsKeepTheOwnerOfTheFileTheyReplace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string kept = path("prefs.plist");
    ASSERT_TRUE(files::write(kept, "a"));
    // User and group get different numbers, so mixing them up would be noticed.
    ASSERT_EQ(::chown(kept.c_str(), 501, 502), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const auto owner = [&] {
        struct stat st { };
        ::stat(kept.c_str(), &st);
        return std::pair(st.st_uid, st.st_gid);
    };
    // The replacement is a new file made by root, so it would belong to root unless the old owner
    // is passed on before it takes the name.
    ASSERT_TRUE(files::writeAtomically(kept, "b"));
    EXPECT_EQ(owner(), std::pair(uid_t(501), gid_t(502)));
    EXPECT_EQ(mode(kept), 0640u);
    files::AtomicWriter writer(kept);
    ASSERT_TRUE(writer.append("c") && writer.commit());
    EXPECT_EQ(owner(), std::pair(uid_t(501), gid_t(502)));
    EXPECT_EQ(mode(kept), 0640u);
    EXPECT_EQ(files::readText(kept), "c");
}

TEST_F(Files, WriteInPlaceKeepsTheFileItselfAndCleansUp)
{
    const std::string file = path("Message.json");
    // Longer than the new content, so a tail left over from the old one would show.
    ASSERT_TRUE(files::write(file, "a much longer old content"));
    const std::string linked = path("hard-link");
    // A second name for the same file. It sees the new content only if the file is written in
    // place; after a replacement it would still lead to the old one.
    ASSERT_EQ(::link(file.c_str(), linked.c_str()), 0);
    ino_t before = inode(file);

    ASSERT_TRUE(files::writeInPlace(file, "new"));
    EXPECT_EQ(inode(file), before);
    EXPECT_EQ(files::readText(file), "new");
    EXPECT_EQ(files::readText(linked), "new");
    EXPECT_FALSE(files::exists(files::inPlaceSideCopyPath(file)));
    EXPECT_EQ(files::list(m_dir), (Names {"Message.json", "hard-link"}));

    // There need not be an old file; a missing one is created.
    ASSERT_TRUE(files::writeInPlace(path("created"), "c"));
    EXPECT_EQ(files::readText(path("created")), "c");
}

TEST_F(Files, WriteInPlaceThatFailsEarlyLeavesTheOldFile)
{
    const std::string file = path("Message.json");
    ASSERT_TRUE(files::write(file, "old"));
    // The content exceeds the limit of 16 bytes, and the failure has to come before the old file
    // is cut or overwritten.
    EXPECT_FALSE(withFileSizeLimit(16, [&] { return files::writeInPlace(file, std::string(4096, 'n')); }));
    EXPECT_EQ(files::readText(file), "old");
    EXPECT_EQ(files::list(m_dir), Names {"Message.json"});
    // The side copy is a hidden file in the same folder, so the listing above would have shown one
    // left behind.
    EXPECT_EQ(files::inPlaceSideCopyPath(file), path(".Message.json.saving"));
}

TEST_F(Files, MoveAsideKeepsTheDamagedFileUnderBad)
{
    const std::string file = path("hy.plist");
    // Only the latest damaged file is kept: moving aside replaces an earlier one of the same name.
    ASSERT_TRUE(files::write(file + ".bad", "older damage"));
    ASSERT_TRUE(files::write(file, "damaged"));
    EXPECT_TRUE(files::moveAside(file));
    EXPECT_FALSE(files::exists(file));
    EXPECT_EQ(files::readText(file + ".bad"), "damaged");
    // Nothing is left under the original name, so a second call has nothing to move and fails.
    EXPECT_FALSE(files::moveAside(file));
}

TEST_F(Files, CopyNeverTouchesAnExistingTarget)
{
    const std::string from = path("ring.m4r");
    ASSERT_TRUE(files::write(from, fnd::Data {1, 2, 3, 0}));
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);

    EXPECT_TRUE(files::copy(from, path("copy.m4r")));
    EXPECT_EQ(files::read(path("copy.m4r")), (fnd::Data {1, 2, 3, 0}));
    EXPECT_EQ(mode(path("copy.m4r")), 0640u);

    ASSERT_TRUE(files::write(path("taken"), "mine"));
    EXPECT_FALSE(files::copy(from, path("taken")));
    EXPECT_EQ(files::readText(path("taken")), "mine");
    EXPECT_FALSE(files::copy(path("missing"), path("other")));
    // Only files are copied; a folder is refused and leaves no target behind.
    EXPECT_FALSE(files::copy(m_dir, path("folder-copy")));
    EXPECT_EQ(files::list(m_dir), (Names {"copy.m4r", "ring.m4r", "taken"}));

    // Unlike copy, move replaces a target that exists, and the source name is gone afterwards.
    EXPECT_TRUE(files::move(path("copy.m4r"), path("taken")));
    EXPECT_EQ(files::read(path("taken")), (fnd::Data {1, 2, 3, 0}));
    EXPECT_FALSE(files::exists(path("copy.m4r")));
}

} // namespace
