/*
 * Finds, measures, dates and removes files, by default below the Caches folder. Public methods
 * pass their path through resolve(), which leaves an absolute path alone and puts a relative one
 * under Caches. The methods that work by extension share listFiles(), and removeAllFile() and
 * getAllFileSize() hold the class lock while they run.
 */
#include "network/FileDateUtil.h"

#include "device/DeviceRoot.h"
#include "foundation/DateFormat.h"
#include "foundation/Files.h"

#include <algorithm>

namespace {

// The extension of the last path component ("a/b.m4r" → "m4r"); empty for a name without one or a hidden
// name such as ".m4r".
std::string_view extensionOf(std::string_view path)
{
    // The folders are cut off first so that a dot in one of them doesn't count: a.b/c has no
    // extension.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // The result is a view into the given path and must not outlive it. A name ending in a dot
    // gives an empty view.
    return name.substr(dot + 1);
}

// Callers put the folder and a slash before the name to reach the file.
struct ListedFile {
    std::string name; // relative to the folder listed
    std::uint64_t size {0};
};

// The regular files below the folder whose extension is one of the given ones, each with its size (one
// look-up per file).
std::vector<ListedFile> listFiles(const std::string& base, const std::vector<std::string>& exts)
{
    std::vector<ListedFile> files;
    for (const auto& relative : fnd::files::listRecursive(base)) {
        const auto extension = extensionOf(relative);
        // The match is exact: m4r finds tone.m4r, but .m4r or M4R as the wanted extension doesn't.
        if (extension.empty() || std::find(exts.begin(), exts.end(), extension) == exts.end())
            continue;
        const auto attributes = fnd::files::attributes(base + "/" + relative);
        // Drops folders whose own name ends in a wanted extension, and entries whose attributes
        // can't be read.
        if (attributes && attributes->kind == fnd::files::Attributes::Kind::RegularFile)
            files.push_back({relative, attributes->size});
    }
    return files;
}

} // namespace

bool FileDateUtil::isNeedRefreshCacheData(const std::string& path, fnd::Date refDate)
{
    const auto attributes = fnd::files::attributes(resolve(path));
    // A missing file counts as out of date.
    if (!attributes)
        return true;
    // A difference of zero seconds keeps the file.
    return compDateWithSecond(attributes->modified, refDate) > 0;
}

std::int64_t FileDateUtil::compDateWithSecond(fnd::Date start, fnd::Date end)
{
    return fnd::secondsBetween(start.secondsSince1970, end.secondsSince1970);
}

std::string FileDateUtil::getIFile()
{
    return dev::DeviceRoot::current().cachesPath();
}

void FileDateUtil::createDirectory(const std::string& path)
{
    fnd::files::createDirectories(resolve(path));
}

bool FileDateUtil::removeFileWithPath(const std::string& path)
{
    return fnd::files::remove(resolve(path));
}

std::optional<std::vector<std::string>> FileDateUtil::getAllFileName(
    const std::string& folder, std::string_view ext)
{
    return getAllFileName(folder, std::vector<std::string> {std::string(ext)});
}

std::optional<std::vector<std::string>> FileDateUtil::getAllFileName(
    const std::string& folder, const std::vector<std::string>& exts)
{
    const auto base = resolve(folder);
    // Listing a folder also creates it if needed.
    createDirectory(base);
    std::vector<std::string> names;
    for (auto& file : listFiles(base, exts))
        names.push_back(std::move(file.name));
    // No match is reported as no value, never as an empty list.
    if (names.empty())
        return std::nullopt;
    return names;
}

std::uint64_t FileDateUtil::getFileSizeWithPath(const std::string& path)
{
    // A result of 0 means either an empty file or one whose size couldn't be read.
    return fnd::files::fileSize(resolve(path)).value_or(0);
}

std::uint64_t FileDateUtil::getDirSize(const std::string& folder)
{
    const auto base = resolve(folder);
    std::uint64_t total = 0;
    for (const auto& relative : fnd::files::listRecursive(base)) {
        const auto attributes = fnd::files::attributes(base + "/" + relative);
        // Counts regular files of every extension and, unlike getAllFileSize(), neither creates
        // the folder nor takes the lock.
        if (attributes && attributes->kind == fnd::files::Attributes::Kind::RegularFile)
            total += attributes->size;
    }
    return total;
}

bool FileDateUtil::removeAllFile(const std::string& folder, const std::vector<std::string>& exts)
{
    fnd::LockGuard lock(s_classLock);
    const auto names = getAllFileName(folder, exts);
    // Nothing to remove gives false, the same answer as a failed removal.
    if (!names)
        return false;
    const auto base = resolve(folder);
    bool all = true;
    // remove() stands before && so that it runs for each file even after a failure. If the second
    // of three fails, the third is still removed and the result is false.
    for (const auto& name : *names)
        all = fnd::files::remove(base + "/" + name) && all;
    return all;
}

std::uint64_t FileDateUtil::getAllFileSize(const std::string& folder, const std::vector<std::string>& exts)
{
    fnd::LockGuard lock(s_classLock);
    const auto base = resolve(folder);
    createDirectory(base);
    std::uint64_t total = 0;
    for (const auto& file : listFiles(base, exts))
        total += file.size;
    return total;
}

std::string FileDateUtil::resolve(const std::string& path)
{
    if (fnd::files::isAbsolute(path))
        return path;
    // Returning early avoids a trailing slash; a path such as rings/a.m4r is joined below Caches.
    if (path.empty())
        return getIFile();
    return getIFile() + "/" + path;
}
