/*
 * Unpacks real zip archives over a folder that already holds an earlier update, and checks that
 * the result is either the whole new content or the old folder untouched. Well-formed packages are
 * written on the spot with minizip, while the malformed ones are fixture files. SetUp puts the
 * earlier update in place, and expectTargetAsItWas() looks both inside the target and beside it
 * after a refusal.
 */
#include "foundation/Archive.h"

#include "foundation/Files.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace files = fnd::files;
using fnd::archive::Limits;
using fnd::archive::unzip;
using fnd::archive::UnzipResult;

// A name that ends in a slash, with no bytes, makes a folder entry.
struct Entry {
    std::string name;
    std::string bytes;
};

// A real archive from the zip writer; entries deflated.
bool makeZip(const std::string& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info {};
        // The && chain skips the remaining calls after the first failure, also for later entries,
        // since `ok` then stays false.
        ok = ok
            && zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                   Z_DEFAULT_COMPRESSION, 0)
                == ZIP_OK
            && zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())) == ZIP_OK
            && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before `ok` so that it runs, and releases the handle, even when an entry
    // failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class Archive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        target = dir + "/app/update";
        // An earlier update is in place.
        ASSERT_TRUE(files::createDirectories(target));
        ASSERT_TRUE(files::write(target + "/old.txt", std::string("old")));
    }

    // The earlier update is as it was and nothing was left beside it.
    void expectTargetAsItWas()
    {
        EXPECT_EQ(files::list(target), std::vector<std::string> {"old.txt"});
        EXPECT_EQ(files::readText(target + "/old.txt"), "old");
        // A temporary folder or a set-aside copy of the old one would show up here next to
        // "update".
        EXPECT_EQ(files::list(dir + "/app"), std::vector<std::string> {"update"});
    }

    static std::string fixture(const char* name)
    {
        return std::string(RT_SOURCE_DIR) + "/tests/fixtures/hostile/" + name;
    }

    support::TemporaryFolder m_folder {"fnd-archive"};
    // Must stay below m_folder: members are initialised in the order they are declared, and this
    // one reads the folder's path.
    const std::string dir = m_folder.path();
    std::string target;
};

TEST_F(Archive, UnpacksEveryEntryInPlaceOfTheEarlierFolder)
{
    const std::string package = dir + "/package.zip";
    // "pkg/" has its own entry but "pkg/sub/" has none, so unpacking has to make missing parent
    // folders itself.
    ASSERT_TRUE(makeZip(package, {{"top.txt", "new top"}, {"pkg/", ""}, {"pkg/sub/deep.txt", "deep"}}));
    EXPECT_EQ(unzip(package, target), UnzipResult::Unpacked);
    EXPECT_EQ(files::readText(target + "/top.txt"), "new top");
    EXPECT_EQ(files::readText(target + "/pkg/sub/deep.txt"), "deep");
    // The earlier folder is replaced, not merged with the new content.
    EXPECT_FALSE(files::exists(target + "/old.txt"));
    EXPECT_EQ(files::list(dir + "/app"), std::vector<std::string> {"update"});
}

TEST_F(Archive, HostileArchivesLeaveTheTargetAsItWas)
{
    // One stored entry declared as 5 bytes holding 4: the library reads 4 and reports no error.
    EXPECT_EQ(unzip(fixture("zip-short-entry.zip"), target), UnzipResult::DamagedEntry);
    expectTargetAsItWas();
    // 20 entries on one deflated 10 MB block: refused for its size, and for sharing bytes when the limit
    // would allow it, before anything is written.
    EXPECT_EQ(unzip(fixture("zip-overlapping-entries-200MB.zip"), target), UnzipResult::TooLarge);
    expectTargetAsItWas();
    // The limits here are 4096 entries, 64 MiB for one and 1 TiB in total. Twenty entries of 10 MB
    // come to 200 MB, which fits, so the shared bytes are left as the reason to refuse.
    EXPECT_EQ(
        unzip(fixture("zip-overlapping-entries-200MB.zip"), target, Limits {4096, 64ULL << 20, 1ULL << 40}),
        UnzipResult::OverlappingEntries);
    expectTargetAsItWas();
}

TEST_F(Archive, LimitsBoundTheEntriesTheirSizeAndTheirTotal)
{
    const std::string package = dir + "/package.zip";
    ASSERT_TRUE(makeZip(package, {{"a", std::string(600, 'a')}, {"b/", ""}, {"b/c", std::string(600, 'c')}}));
    struct Case {
        Limits limits;
        UnzipResult result;
    };
    // The package has three entries of 600, 0 and 600 bytes, 1200 in total. The first case meets
    // all three limits exactly and passes, so they are inclusive; each other case lowers one limit
    // by one.
    const Case cases[] = {
        {{3, 600, 1200}, UnzipResult::Unpacked},
        {{2, 600, 1200}, UnzipResult::TooLarge}, // three entries, folders count too
        {{3, 599, 1200}, UnzipResult::TooLarge},
        {{3, 600, 1199}, UnzipResult::TooLarge},
    };
    for (const auto& c : cases) {
        // Packs the three limits into one number that names the failing case: 3, 600 and 1200 give
        // 3601200.
        SCOPED_TRACE(c.limits.maxEntries * 1000000 + c.limits.maxEntryBytes * 1000 + c.limits.maxTotalBytes);
        // The case that unpacks replaces the target, so the earlier update is rebuilt before each
        // case.
        std::filesystem::remove_all(target);
        ASSERT_TRUE(
            files::createDirectories(target) && files::write(target + "/old.txt", std::string("old")));
        EXPECT_EQ(unzip(package, target, c.limits), c.result);
        if (c.result != UnzipResult::Unpacked)
            expectTargetAsItWas();
        else
            EXPECT_EQ(files::readText(target + "/b/c"), std::string(600, 'c'));
    }
}

} // namespace
