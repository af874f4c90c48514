#pragma once

// FileDateUtil: the freshness test of a cached reply against a reference date, and the file helpers of the
// ringtone installer and the ringtone maker (listing by extension, sizes, removal). A relative path counts
// from the Caches folder; the current folder of the process is never changed, because other threads resolve
// paths at the same time. Listings hold regular files only, so that a folder whose name happens to carry an
// extension is neither removed nor counted.

#include "foundation/ThreadSafety.h"
#include "foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FileDateUtil {
public:
    // YES when the file has no modification date or was last written whole seconds before refDate.
    static bool isNeedRefreshCacheData(const std::string& path, fnd::Date refDate);
    // Whole seconds from start to end (negative when end is earlier), fractions dropped toward zero.
    static std::int64_t compDateWithSecond(fnd::Date start, fnd::Date end);

    // The Caches folder, against which relative paths are taken.
    static std::string getIFile();
    static void createDirectory(const std::string& path);
    static bool removeFileWithPath(const std::string& path);

    // Paths below the folder (relative to it, all depths, byte order) of the regular files whose extension
    // is one of the given ones; none when there is no such file. The folder is created first.
    static std::optional<std::vector<std::string>> getAllFileName(
        const std::string& folder, std::string_view ext);
    static std::optional<std::vector<std::string>> getAllFileName(
        const std::string& folder, const std::vector<std::string>& exts);

    // 0 when the file does not exist.
    static std::uint64_t getFileSizeWithPath(const std::string& path);
    // The sizes of every file below the folder, all depths.
    static std::uint64_t getDirSize(const std::string& folder);

    // Under the class lock: removes every listed file; YES only when at least one was listed and every one
    // was removed.
    static bool removeAllFile(const std::string& folder, const std::vector<std::string>& exts)
        RT_EXCLUDES(s_classLock);
    // Under the class lock: the sizes of the listed files.
    static std::uint64_t getAllFileSize(const std::string& folder, const std::vector<std::string>& exts)
        RT_EXCLUDES(s_classLock);

private:
    static std::string resolve(const std::string& path);

    // The class's lock: a removal and a measuring of listed files never run at once.
    static inline fnd::Mutex s_classLock;
};
