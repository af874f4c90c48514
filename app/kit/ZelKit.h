#pragma once

// ZelKit: MD5 names and paths under the Caches folder for the kit's caches. The paths are host paths of the
// current device root's Caches folder, because they are handed straight to file operations and file
// addresses are opened by host libraries; nothing is created here.

#include <string>
#include <string_view>

class ZelKit {
public:
    // 32 upper-case hex digits of the MD5 of the text's bytes up to the first zero byte.
    static std::string getMD5(std::string_view text);

    // "<Caches>/<name>" and its file address.
    static std::string cacheDirectory(std::string_view name);
    static std::string cacheURL(std::string_view name);
    // "<Caches>/<folder>/<file>" and its file address.
    static std::string cacheFilePath(std::string_view file, std::string_view folder);
    static std::string cacheURL(std::string_view file, std::string_view folder);
};
