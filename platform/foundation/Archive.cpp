/*
 * Checks a whole zip archive before writing anything, then builds its content in a new folder and
 * swaps that folder in. plan walks the central directory into a list of Entry values, extractAll
 * walks the archive again in the same order and writes them, and replaceFolder renames the result
 * into place. The list and the minizip cursor are paired by position alone, so they must stay in
 * step. Failures travel up as UnzipResult values, with Unpacked also meaning "carry on" between
 * the steps.
 */
#include "foundation/Archive.h"

#include "foundation/Files.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Every change to the disk goes through open, mkdir, mkdtemp, rename, unlink and rmdir called from here (no
// std::filesystem), so that a sandbox wrapping those calls sees each one (the unzip fuzz target does).

namespace fnd::archive {

namespace {

// Lets unique_ptr close the archive on each early return of unzip; a null handle from a failed
// open never reaches this call.
struct ZipClose {
    void operator()(void* zip) const { unzClose(static_cast<unzFile>(zip)); }
};
using Zip = std::unique_ptr<void, ZipClose>;

// One entry as the central directory describes it.
struct Entry {
    std::string name;
    bool folder {false};
    std::uint64_t size {0};
    std::uint32_t crc {0};
    std::uint64_t dataStart {0}; // where its stored bytes begin in the archive
    std::uint64_t storedSize {0};
};

// A name that stays inside the folder it is unpacked into: relative, no "..", no NUL.
bool isSafeName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Compares whole components, so "a/../b" is refused and "a..b/c" passes. Moving start past the
    // slash that was found guarantees the loop ends.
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
bool isLink(const unz_file_info64& info)
{
    const unsigned long madeBy = (info.version >> 8) & 0xff;
    // For other hosts the upper half is not read as a Unix mode, so no link is reported. For these
    // two, attributes of 0xA1FF0000 give mode 0xA1FF, whose type bits 0xA000 are S_IFLNK.
    if (madeBy != 3 && madeBy != 19)
        return false;
    const unsigned long mode = (info.external_fa >> 16) & 0xffff;
    return (mode & S_IFMT) == S_IFLNK;
}

// Reads the central directory, checking names, limits and where each entry's bytes lie.
UnzipResult plan(unzFile zip, const Limits& limits, std::vector<Entry>& entries)
{
    std::uint64_t total = 0;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK)
            return UnzipResult::NotAnArchive;
        // Tested before the entry is added, so an archive with exactly maxEntries entries passes
        // and the next one fails. Folders count too.
        if (entries.size() == limits.maxEntries)
            return UnzipResult::TooLarge;
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return UnzipResult::NotAnArchive;
        Entry entry;
        // The first info call gives only the length; the second fills a buffer of just that size.
        // Keeping the full length lets isSafeName see a NUL inside the name.
        entry.name.assign(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(
                zip, &info, entry.name.data(), static_cast<uLong>(entry.name.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            return UnzipResult::NotAnArchive;
        if (!isSafeName(entry.name) || isLink(info))
            return UnzipResult::UnsafeEntry;
        // back() needs a non-empty name, which isSafeName has just ensured.
        entry.folder = entry.name.back() == '/';
        entry.size = info.uncompressed_size;
        entry.crc = static_cast<std::uint32_t>(info.crc);
        entry.storedSize = info.compressed_size;
        if (!entry.folder) {
            // Comparing with what is left avoids a sum that could overflow, and total never
            // exceeds the limit, so the subtraction cannot wrap. With 100 of 128 MiB used, a 30
            // MiB entry fails because 30 > 28.
            if (entry.size > limits.maxEntryBytes || entry.size > limits.maxTotalBytes - total)
                return UnzipResult::TooLarge;
            total += entry.size;
            // Opening the entry reads its local header, which says where its stored bytes start.
            if (unzOpenCurrentFile(zip) != UNZ_OK)
                return UnzipResult::DamagedEntry;
            entry.dataStart = unzGetCurrentFileZStreamPos64(zip);
            unzCloseCurrentFile(zip);
        }
        entries.push_back(std::move(entry));
    }
    // Entries without stored bytes cannot overlap anything. The pointers stay valid because
    // entries no longer grows from here on.
    std::vector<const Entry*> stored;
    for (const Entry& entry : entries)
        if (!entry.folder && entry.storedSize > 0)
            stored.push_back(&entry);
    std::sort(stored.begin(), stored.end(),
        [](const Entry* a, const Entry* b) { return a->dataStart < b->dataStart; });
    // Once sorted by start, comparing neighbours is enough to find an overlap. Starts 100 and 150
    // are 50 apart: 60 stored bytes in the first overlap the second, 50 just touch it.
    for (std::size_t i = 1; i < stored.size(); ++i)
        if (stored[i]->dataStart - stored[i - 1]->dataStart < stored[i - 1]->storedSize)
            return UnzipResult::OverlappingEntries;
    return UnzipResult::Unpacked;
}

// unzip follows links on the way to the target, whose parents may be links on the device;
// extractAll refuses them inside the fresh folder.
enum class Links { Follow, Refuse };

// mkdir -p of a relative folder below base, which exists; every component must end up a folder (a real one,
// not a link to one, with Links::Refuse).
bool makeFolders(const std::string& base, std::string_view relative, Links links)
{
    // The path grows by one component at a time and empty ones are skipped. With base "" and
    // "/var/x", it becomes "/var" and then "/var/x".
    std::string path = base;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        path += '/';
        path += part;
        struct stat info { };
        const auto look = [&] {
            return links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
        };
        // errno is read straight after the failed look, before another call can change it. EEXIST
        // is accepted because someone else may have made the folder in between, and the second
        // look fills info for the type check below.
        if (look() != 0
            && (errno != ENOENT || (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) || look() != 0))
            return false;
        if (!S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

// write may take only part of the bytes or be interrupted, so the loop goes on from where it
// stopped. A result of 0 counts as failure, otherwise the loop could spin forever.
bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the current entry to path; it counts only when exactly its declared bytes, with its CRC, came out.
UnzipResult extractFile(unzFile zip, const Entry& entry, const std::string& path)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return UnzipResult::DamagedEntry;
    // O_NOFOLLOW makes the open fail if the last component is a link. O_TRUNC means that a
    // repeated entry name replaces the earlier file. When the open fails, the loop is skipped but
    // the entry is still closed below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    UnzipResult result = fd >= 0 ? UnzipResult::Unpacked : UnzipResult::CannotWrite;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (result == UnzipResult::Unpacked) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0)
            break;
        // Stops before surplus bytes reach the disk. written never exceeds entry.size, so the
        // subtraction cannot wrap.
        if (got < 0 || static_cast<std::uint64_t>(got) > entry.size - written) {
            result = UnzipResult::DamagedEntry;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        written += static_cast<std::uint64_t>(got);
        if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(got)))
            result = UnzipResult::CannotWrite;
    }
    // close can be the first call to report a failed write, so its result counts, but it does not
    // hide an earlier failure.
    if (fd >= 0 && ::close(fd) != 0 && result == UnzipResult::Unpacked)
        result = UnzipResult::CannotWrite;
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    if (result == UnzipResult::Unpacked && (!closed || written != entry.size || crc != entry.crc))
        result = UnzipResult::DamagedEntry;
    return result;
}

UnzipResult extractAll(unzFile zip, const std::vector<Entry>& entries, const std::string& folder)
{
    // plan left the cursor at the end of the list. Each status is checked at the start of the
    // following round, so the end-of-list status after the last entry is never taken for damage.
    int status = unzGoToFirstFile(zip);
    for (const Entry& entry : entries) {
        if (status != UNZ_OK)
            return UnzipResult::DamagedEntry;
        // The parent of "a/b.txt" is "a", that of "b.txt" is empty, which makes no folder, and a
        // folder entry such as "a/b/" is made whole. Files therefore need no folder entry of their
        // own before them.
        const std::size_t slash = entry.name.rfind('/');
        const std::string_view parent = entry.folder ? std::string_view(entry.name)
            : slash == std::string::npos             ? std::string_view()
                                                     : std::string_view(entry.name).substr(0, slash);
        if (!makeFolders(folder, parent, Links::Refuse))
            return UnzipResult::CannotWrite;
        if (!entry.folder) {
            if (const auto result = extractFile(zip, entry, folder + "/" + entry.name);
                result != UnzipResult::Unpacked)
                return result;
        }
        status = unzGoToNextFile(zip);
    }
    return UnzipResult::Unpacked;
}

// Callback for nftw. FTW_DEPTH reports a folder as FTW_DP after its content, when rmdir can
// succeed, and FTW_PHYS keeps links from being followed, so a link itself is unlinked. A non-zero
// result ends the walk.
int removeOne(const char* path, const struct stat*, int type, struct FTW*)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

void removeTree(const std::string& path)
{
    ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// A new empty folder beside target (".<name>.<tag>-XXXXXX"), or "" when none can be made.
std::string makeSiblingFolder(const std::string& target, std::string_view tag)
{
    // Staying in the parent of target keeps later renames within one folder. "/data/app" with tag
    // "old" gives "/data/.app.old-XXXXXX", and mkdtemp fills in the X's in place.
    const std::size_t slash = target.rfind('/');
    std::string pattern
        = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + "." + std::string(tag) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Puts fresh in the place of target; an existing target is moved aside first and brought back on failure.
bool replaceFolder(const std::string& fresh, const std::string& target)
{
    struct stat info { };
    // Only ENOENT means that nothing is there; another error gives false. lstat is used so that a
    // link at target is seen as a link and refused below.
    if (::lstat(target.c_str(), &info) != 0)
        return errno == ENOENT && ::rename(fresh.c_str(), target.c_str()) == 0;
    if (!S_ISDIR(info.st_mode))
        return false;
    // The empty folder reserves a free name, and rename may put a folder over an empty one.
    const std::string old = makeSiblingFolder(target, "old");
    if (old.empty())
        return false;
    if (::rename(target.c_str(), old.c_str()) != 0) {
        ::rmdir(old.c_str());
        return false;
    }
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
        ::rename(old.c_str(), target.c_str());
        return false;
    }
    // The old content is deleted only now that the new folder is in place. A failed clean-up does
    // not change the result.
    removeTree(old);
    return true;
}

// The target as a clean absolute path without a trailing slash; "" when it names no folder ("/", "").
std::string cleanFolderPath(std::string path)
{
    // "/data/app//" becomes "/data/app", and "/" is left alone for the next test to refuse.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() < 2 || path.front() != '/')
        return {};
    return path;
}

} // namespace

UnzipResult unzip(const std::string& archivePath, const std::string& folderPath, const Limits& limits)
{
    if (!files::isAbsolute(archivePath) || !files::isAbsolute(folderPath))
        return UnzipResult::NotAnArchive;
    const std::string archive = files::resolve(archivePath);
    const std::string target = cleanFolderPath(files::resolve(folderPath));
    struct stat info { };
    if (::stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return UnzipResult::NotAnArchive;
    if (target.empty())
        return UnzipResult::CannotWrite;
    Zip zip(unzOpen64(archive.c_str()));
    if (!zip)
        return UnzipResult::NotAnArchive;

    std::vector<Entry> entries;
    // Everything that can be judged from the directory is judged here, so a refused archive leaves
    // no folder behind.
    if (const auto planned = plan(static_cast<unzFile>(zip.get()), limits, entries);
        planned != UnzipResult::Unpacked)
        return planned;
    // Only the parents are made; target itself arrives by rename. For "/app" the parent part is
    // empty and nothing is made.
    const std::size_t slash = target.rfind('/');
    if (!makeFolders("", std::string_view(target).substr(0, slash), Links::Follow))
        return UnzipResult::CannotWrite;
    const std::string fresh = makeSiblingFolder(target, "unzip");
    if (fresh.empty())
        return UnzipResult::CannotWrite;
    UnzipResult result = extractAll(static_cast<unzFile>(zip.get()), entries, fresh);
    if (result == UnzipResult::Unpacked && !replaceFolder(fresh, target))
        result = UnzipResult::CannotWrite;
    // After a successful swap fresh no longer exists under its own name, so only failures need the
    // clean-up.
    if (result != UnzipResult::Unpacked)
        removeTree(fresh);
    return result;
}

std::string_view describe(UnzipResult result)
{
    switch (result) {
    case UnzipResult::Unpacked:
        return "unpacked";
    case UnzipResult::NotAnArchive:
        return "not a zip archive";
    case UnzipResult::UnsafeEntry:
        return "an entry would land outside the folder";
    case UnzipResult::TooLarge:
        return "the archive unpacks beyond its limits";
    case UnzipResult::OverlappingEntries:
        return "entries share stored bytes";
    case UnzipResult::DamagedEntry:
        return "an entry is damaged";
    case UnzipResult::CannotWrite:
        return "the folder cannot be written";
    }
    return "unknown";
}

} // namespace fnd::archive
